// The simulated port's own mechanics: the wire model, header discipline, fault injection,
// reset and close. The transmitter tests cover it as a whole transfer.
#include "support/case_name.h"
#include "support/output_reports.h"
#include "support/simulated_output.h"
#include "support/virtual_clock.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Faults = midi::SimulatedOutputService::Faults;

using midi::BufferHeader;
using midi::OutputMessage;
using midi::SimulatedOutputService;
using namespace std::chrono_literals;

// The virtual clock's first reading in microseconds; expected times are offsets from it, at 320 us
// of wire time a byte.
constexpr std::uint64_t start = 1'000'000;

// Holds one port, one header and one set of reports on a virtual clock. Members go in reverse
// order, the port first, so a test may end with a chunk still queued: the reports and the clock
// are still there while the port shuts down.
class SimulatedOutputTest : public testing::Test {
protected:
    // Must come first in a test, since send() uses the port. With `reportOnWireEnd` false a chunk
    // is reported done without the clock moving; with true it stays queued until the clock reaches
    // the end of its last byte.
    void open(bool reportOnWireEnd)
    {
        outputs.emplace(std::vector<SimulatedOutputService::Device>{{"Unit", {}, false}}, clock,
                        reportOnWireEnd);
        ASSERT_EQ(outputs->open(0, &OutputReports::callback, &reports, port), midi::success);
    }

    // Queues `length` bytes of `bytes` from `offset` in `header`.
    [[nodiscard]] midi::Result send(std::uint32_t offset, std::uint32_t length)
    {
        // Clearing the flags drops the prepared and done marks of the last chunk, so the one
        // header can be sent again without unprepareHeader(). Call this only once the previous
        // chunk is done.
        header.data = bytes.data() + offset;
        header.length = length;
        header.flags = 0;
        if (const midi::Result prepared = port->prepareHeader(header); prepared != midi::success)
            return prepared;
        return port->longMessage(header);
    }

    // Declared first and so destroyed last: it still runs while the port and the service are torn
    // down.
    Watchdog watchdog{10s, "simulated output test"};
    VirtualClock clock{start};
    OutputReports reports;
    // Before the port, so they outlive it: a queued header must stay valid until it is done.
    const std::array<std::uint8_t, 10> bytes{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    BufferHeader header;
    std::optional<SimulatedOutputService> outputs;
    std::unique_ptr<midi::OutputPort> port;
};

TEST_F(SimulatedOutputTest, BytesQueueBehindTheWireAndAreReportedOnThePortsThread)
{
    open(false);
    ASSERT_EQ(send(0, 3), midi::success);
    // An empty result means that no chunk is waiting for a later time.
    ASSERT_FALSE(outputs->settle());
    EXPECT_TRUE(header.has(midi::headerDone));
    EXPECT_FALSE(header.has(midi::headerInQueue));
    EXPECT_TRUE(header.has(midi::headerPrepared));
    ASSERT_EQ(port->unprepareHeader(header), midi::success);
    EXPECT_FALSE(header.has(midi::headerPrepared));

    clock.advanceBy(100);  // the wire is still busy with `first`
    ASSERT_EQ(send(3, 2), midi::success);
    static_cast<void>(outputs->settle());
    clock.advanceTo(start + 5000);  // the wire is idle again
    ASSERT_EQ(send(9, 1), midi::success);
    static_cast<void>(outputs->settle());

    // The first three bytes end at 320, 640 and 960. The two queued at 100 wait for the wire, so
    // they end at 960 + 320 = 1280 and at 1600. The last one finds the wire idle at 5000 and ends
    // at 5320, with no credit for the gap.
    const std::vector<std::pair<std::uint8_t, std::uint64_t>> expected{
        {0xF0, start + 320}, {1, start + 640},  {2, start + 960},
        {3, start + 1280},   {4, start + 1600}, {0xF7, start + 5320}};
    const auto received = outputs->received();
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].value, expected[i].first) << i;
        EXPECT_EQ(received[i].microseconds, expected[i].second) << i;
    }
    const auto queued = outputs->queued();
    ASSERT_EQ(queued.size(), 3U);
    EXPECT_EQ(queued[1].length, 2U);
    EXPECT_EQ(queued[1].microseconds, start + 100);

    const auto all = reports.all();
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0].message, OutputMessage::opened);
    // Entry 0 is the report of opening; the three chunks follow, each reported from a thread other
    // than the test's.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].message, OutputMessage::done);
        EXPECT_EQ(all[i].header, &header);
        EXPECT_NE(all[i].thread, std::this_thread::get_id());
    }
}

TEST_F(SimulatedOutputTest, AChunkIsReportedOnlyOnceItsLastByteHasLeftTheWire)
{
    open(true);
    ASSERT_EQ(send(0, 4), midi::success);

    // While a chunk is on the wire, settle() returns the time it will end: 4 bytes * 320 = 1280 us
    // after the start.
    EXPECT_EQ(outputs->settle(), start + 4 * 320);
    // One microsecond short of the end nothing may be reported yet; the next step lands exactly on
    // it.
    clock.advanceTo(start + 4 * 320 - 1);
    EXPECT_EQ(outputs->settle(), start + 4 * 320);
    EXPECT_EQ(reports.count(OutputMessage::done), 0U);
    EXPECT_TRUE(header.has(midi::headerInQueue));

    clock.advanceTo(start + 4 * 320);
    EXPECT_FALSE(outputs->settle());
    EXPECT_EQ(reports.count(OutputMessage::done), 1U);
    EXPECT_EQ(outputs->received().size(), 4U);
}

TEST_F(SimulatedOutputTest, HeaderMustBePreparedAndFreeOfTheQueue)
{
    // The clock stands still here, so the accepted chunk stays in the queue for the rest of the
    // test and every later call meets a busy port.
    open(true);
    header.data = bytes.data();
    header.length = 2;
    EXPECT_EQ(port->longMessage(header), midi::errorUnprepared);
    ASSERT_EQ(port->prepareHeader(header), midi::success);
    ASSERT_EQ(port->longMessage(header), midi::success);
    EXPECT_EQ(port->unprepareHeader(header), midi::errorStillPlaying);
    EXPECT_EQ(port->longMessage(header), midi::errorStillPlaying);

    BufferHeader other;
    other.data = bytes.data();
    other.length = 2;
    ASSERT_EQ(port->prepareHeader(other), midi::success);
    EXPECT_EQ(port->longMessage(other), midi::errorStillPlaying)
        << "the unit takes one long message at a time";
    // The three refused messages leave no entry; only the accepted one counts as queued.
    EXPECT_EQ(outputs->queued().size(), 1U);
}

struct FaultCase {
    const char* name;
    SimulatedOutputService::Faults faults;
    std::array<midi::Result, 4> results;  // of preparing and queueing chunks 0 to 3
};

class SimulatedOutputFaults : public SimulatedOutputTest,
                              public testing::WithParamInterface<FaultCase> {};

// Each chunk is settled before the next is sent, so an error comes from the fault and not from a
// port that is still playing.
TEST_P(SimulatedOutputFaults, FailAtTheChunkTheyName)
{
    open(false);
    outputs->setFaults(GetParam().faults);
    for (std::size_t chunk = 0; chunk < 4; ++chunk) {
        EXPECT_EQ(send(0, 2), GetParam().results[chunk]) << "chunk " << chunk;
        static_cast<void>(outputs->settle());
    }
}

// The faults differ in how long they last: a prepare fault at 1 also stops chunks 2 and 3, a queue
// fault at 1 hits that chunk alone, and a port that vanishes at 2 stays gone.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimulatedOutputFaults,
    testing::Values(FaultCase{"prepare",
                              Faults{.failPrepareAt = 1},
                              {0, midi::errorNoMemory, midi::errorNoMemory, midi::errorNoMemory}},
                    FaultCase{"queue", Faults{.failQueueAt = 1}, {0, midi::errorGeneric, 0, 0}},
                    FaultCase{"vanish",
                              Faults{.vanishAt = 2},
                              {0, 0, midi::errorDeviceGone, midi::errorDeviceGone}}),
    caseName<FaultCase>);

TEST_F(SimulatedOutputTest, OpenFailsOnRequestAndWhileAPortIsOpen)
{
    open(false);
    std::unique_ptr<midi::OutputPort> second;
    EXPECT_EQ(outputs->open(0, &OutputReports::callback, &reports, second), midi::errorAllocated);
    // Device 1 does not exist, and that is the error given even though a port is open.
    EXPECT_EQ(outputs->open(1, &OutputReports::callback, &reports, second), midi::errorBadDevice);
    // Closing frees the device although the port object still exists.
    ASSERT_EQ(port->close(), midi::success);
    EXPECT_FALSE(outputs->portOpen());

    outputs->setFaults(Faults{.failOpen = true});
    EXPECT_NE(outputs->open(0, &OutputReports::callback, &reports, second), midi::success);
    EXPECT_EQ(second, nullptr);
    outputs->setFaults({});
    ASSERT_EQ(outputs->open(0, &OutputReports::callback, &reports, second), midi::success);
    // Of the five attempts to open, only the two that succeeded are counted.
    EXPECT_EQ(outputs->opens(), 2U);
}

// A chunk that is still on the wire, and one that the port would never finish.
struct ResetCase {
    const char* name;
    SimulatedOutputService::Faults faults;
    // How many of the ten bytes have reached the far end when reset() cuts the chunk off.
    std::size_t bytesSent;
};

class SimulatedOutputReset : public SimulatedOutputTest,
                             public testing::WithParamInterface<ResetCase> {};

TEST_P(SimulatedOutputReset, EndsTheChunkAndReportsItDone)
{
    open(true);
    outputs->setFaults(GetParam().faults);
    ASSERT_EQ(send(0, 10), midi::success);
    static_cast<void>(outputs->settle());
    // Three bytes' wire time, 960 us: a normal chunk is cut after 3 of its 10 bytes, a stuck one
    // has delivered none.
    clock.advanceBy(3 * 320);

    ASSERT_EQ(port->reset(), midi::success);
    // Checked with no settle() in between, so the report must have been made by the time reset()
    // returns.
    EXPECT_EQ(reports.count(OutputMessage::done), 1U);
    EXPECT_TRUE(header.has(midi::headerDone));
    EXPECT_FALSE(header.has(midi::headerInQueue));
    EXPECT_EQ(outputs->received().size(), GetParam().bytesSent);
    EXPECT_EQ(port->unprepareHeader(header), midi::success);
}

INSTANTIATE_TEST_SUITE_P(Chunks, SimulatedOutputReset,
                         testing::Values(ResetCase{"onTheWire", Faults{}, 3},
                                         ResetCase{"neverCompleting", Faults{.neverCompleteAt = 0},
                                                   0}),
                         caseName<ResetCase>);

TEST_F(SimulatedOutputTest, CloseLetsAQueuedChunkFinishAndNothingIsReportedAfterIt)
{
    open(true);
    ASSERT_EQ(send(0, 10), midi::success);
    // The clock stands until close() has been called: one that returned early did so before
    // the chunk's wire time was over.
    std::atomic<bool> closing = false;
    std::atomic<std::uint64_t> closedAt = 0;
    // close() blocks until the virtual clock reaches the chunk's end, so it needs its own thread
    // while this one moves the clock.
    std::jthread closer([&] {
        closing = true;
        EXPECT_EQ(port->close(), midi::success);
        closedAt = clock.microseconds();
    });
    while (!closing)
        std::this_thread::yield();
    // Ten bytes take 3200 us, so this single step is just enough to let the chunk end and close()
    // return.
    clock.advanceTo(start + 10 * 320);
    closer.join();
    EXPECT_EQ(closedAt, start + 10 * 320) << "close() returned with a chunk still on the wire";
    const auto all = reports.all();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[1].message, OutputMessage::done);
    EXPECT_EQ(all[2].message, OutputMessage::closed);
    EXPECT_EQ(outputs->received().size(), 10U);
    EXPECT_FALSE(outputs->portOpen());

    // The port object outlives its close, but its calls now fail with an invalid handle.
    EXPECT_EQ(port->longMessage(header), midi::errorInvalidHandle);
    EXPECT_EQ(port->reset(), midi::errorInvalidHandle);
    // Destroys the port object, unlike port->reset() above; an already closed port must not report
    // closing twice.
    port.reset();
    EXPECT_EQ(reports.all().size(), 3U);
}

// The clock never moves and the chunk never completes, so the destructor has to end the chunk
// itself instead of waiting for the wire.
TEST_F(SimulatedOutputTest, DestroyingAPortWithAStuckChunkEndsItInBoundedTime)
{
    open(true);
    outputs->setFaults(Faults{.neverCompleteAt = 0});
    ASSERT_EQ(send(0, 2), midi::success);
    port.reset();
    const auto all = reports.all();
    ASSERT_EQ(all.size(), 3U);
    // Done means that the header is free again, not that its bytes were sent: nothing was
    // received.
    EXPECT_EQ(all[1].message, OutputMessage::done);
    EXPECT_EQ(all[2].message, OutputMessage::closed);
    EXPECT_FALSE(header.has(midi::headerInQueue));
    EXPECT_TRUE(outputs->received().empty());
}

}  // namespace
