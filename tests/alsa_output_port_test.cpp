/*
 * Drives the ALSA output port with a ScriptedWriter in place of a device, so that a test can let a
 * write succeed, fail or get stuck. The fixture's queue() prepares a header and hands it to the
 * port, which writes the chunk on a thread of its own and reports through OutputReports. Tests
 * wait for the done report before they release or reuse a header; where the write is stuck, reset,
 * close or destruction has to bring that report about.
 */
#include "platform/midi/alsa/alsa_output_port.h"

#include "support/output_reports.h"
#include "support/scripted_writer.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class AlsaOutputPortTest : public ::testing::Test {
protected:
    // The script is shared with the writer, so a test can still steer it and read its chunks after
    // the writer has passed to the port. A failed ASSERT_EQ leaves this function, not the test
    // that called it.
    void open(midi::PortAddress address = {})
    {
        ASSERT_EQ(midi::AlsaOutputPort::open(std::make_unique<ScriptedWriter>(script),
                                             std::move(address), &OutputReports::callback, &reports,
                                             port),
                  midi::success);
    }

    // The header points at the caller's bytes without copying them, so they must stay alive until
    // the chunk is reported done. The result is the first failure, whether from preparing or from
    // queueing.
    midi::Result queue(midi::BufferHeader& header, const std::vector<std::uint8_t>& bytes)
    {
        header.data = bytes.data();
        header.length = static_cast<std::uint32_t>(bytes.size());
        const midi::Result prepared = port->prepareHeader(header);
        return prepared != midi::success ? prepared : port->longMessage(header);
    }

    Watchdog watchdog{10s, "alsa output port test"};
    std::shared_ptr<Script> script = std::make_shared<Script>();
    OutputReports reports;
    // Declared after `reports` and so destroyed before it: a port that is still open reports even
    // while it is being destroyed.
    std::unique_ptr<midi::OutputPort> port;
    const std::vector<std::uint8_t> chunk{0xF0, 0x12, 0x34, 0x56};
};

TEST_F(AlsaOutputPortTest, ReportsEachChunkDoneOnItsOwnThreadWithTheBytesWritten)
{
    open();
    midi::BufferHeader header;
    ASSERT_EQ(queue(header, chunk), midi::success);
    ASSERT_TRUE(reports.waitFor(midi::OutputMessage::done, 1));
    // Done does not undo the preparation: the header leaves the queue but stays prepared until
    // unprepareHeader.
    EXPECT_TRUE(header.has(midi::headerDone));
    EXPECT_TRUE(header.has(midi::headerPrepared));
    EXPECT_FALSE(header.has(midi::headerInQueue));
    EXPECT_EQ(port->unprepareHeader(header), midi::success);
    EXPECT_EQ(port->close(), midi::success);

    EXPECT_EQ(script->chunks, std::vector<std::vector<std::uint8_t>>{chunk});
    EXPECT_NE(script->thread, std::this_thread::get_id());
    const std::vector<midi::OutputMessage> expected{
        midi::OutputMessage::opened, midi::OutputMessage::done, midi::OutputMessage::closed};
    EXPECT_EQ(reports.messages(), expected);
    // Report 1 is the done between opened and closed; it must come from another thread than the
    // test's.
    EXPECT_NE(reports.all()[1].thread, std::this_thread::get_id());
}

// What a support request needs of a failed write: where the port led and what ALSA said.
TEST_F(AlsaOutputPortTest, AFailedWriteKeepsWhereItWentAndWhatTheSystemSaid)
{
    script->results = {midi::errorDeviceGone};
    // ALSA gives errors as negative errno values, and the port's detail must keep the sign beside
    // the system's text.
    script->alsaError = -ENODEV;
    const midi::PortAddress address{"Unit MIDI 1", "24:0", "hw:2,0,0", "raw MIDI"};
    open(address);
    midi::BufferHeader header;
    ASSERT_EQ(queue(header, chunk), midi::success);
    ASSERT_TRUE(reports.waitFor(midi::OutputMessage::done, 1));
    EXPECT_EQ(port->unprepareHeader(header), midi::errorDeviceGone);

    const midi::PortDetail written = port->detail(midi::errorDeviceGone);
    EXPECT_EQ(written.port.name, address.name);
    EXPECT_EQ(written.port.address, address.address);
    EXPECT_EQ(written.port.device, address.device);
    EXPECT_EQ(written.port.path, address.path);
    EXPECT_EQ(written.error.code, -ENODEV);
    EXPECT_EQ(written.error.text, "No such device");
    // A result the writer did not give is told in our own words.
    EXPECT_EQ(port->detail(midi::errorStillPlaying).error.text, "buffer still queued");
    EXPECT_EQ(port->close(), midi::success);
}

TEST_F(AlsaOutputPortTest, NextChunkCanBeQueuedAsSoonAsTheLastIsReported)
{
    open();
    midi::BufferHeader first;
    midi::BufferHeader second;
    const std::vector<std::uint8_t> more{0x01, 0x02};
    second.data = more.data();
    second.length = static_cast<std::uint32_t>(more.size());
    // Queued from inside the first chunk's done report, as the transmitter does.
    midi::Result followUpResult = midi::errorGeneric;
    // The second chunk's done report calls the same function; the exchange lets the first one
    // through and makes later ones return, or the chunk would be queued again without end.
    bool followedUp = false;
    reports.onReport = [&](midi::OutputMessage message) {
        if (message != midi::OutputMessage::done || std::exchange(followedUp, true))
            return;
        // These calls are made from within the port's own report, so they would hang if it
        // reported while holding a lock that they need.
        followUpResult = port->prepareHeader(second);
        if (followUpResult == midi::success)
            followUpResult = port->longMessage(second);
    };
    ASSERT_EQ(queue(first, chunk), midi::success);
    // Waiting for the second report also makes sure that followUpResult has been written before it
    // is read here.
    ASSERT_TRUE(reports.waitFor(midi::OutputMessage::done, 2));
    EXPECT_EQ(followUpResult, midi::success);
    EXPECT_EQ(port->close(), midi::success);
    EXPECT_EQ(script->chunks.size(), 2u);
}

TEST_F(AlsaOutputPortTest, ResetEndsAStuckChunkReportsItAndLeavesThePortUsable)
{
    script->stuck = true;
    open();
    midi::BufferHeader header;
    ASSERT_EQ(queue(header, chunk), midi::success);
    // While the chunk is in the queue, its header can be neither queued again nor released.
    EXPECT_EQ(port->longMessage(header), midi::errorStillPlaying);
    EXPECT_EQ(port->unprepareHeader(header), midi::errorStillPlaying);

    EXPECT_EQ(port->reset(), midi::success);
    // Counted without waiting: reset() must have delivered the report by the time it returns.
    EXPECT_EQ(reports.count(midi::OutputMessage::done), 1u);
    EXPECT_FALSE(header.has(midi::headerInQueue));

    // A chunk given up on purpose is no failure.
    script->stuck = false;
    // The header was not released after the reset, so this also shows that preparing a header
    // again is accepted.
    ASSERT_EQ(queue(header, chunk), midi::success);
    ASSERT_TRUE(reports.waitFor(midi::OutputMessage::done, 2));
    EXPECT_EQ(port->close(), midi::success);
}

TEST_F(AlsaOutputPortTest, CloseEndsAStuckChunkAndNothingIsReportedAfterIt)
{
    script->stuck = true;
    open();
    midi::BufferHeader header;
    ASSERT_EQ(queue(header, chunk), midi::success);
    EXPECT_EQ(port->close(), midi::success);
    const std::size_t reported = reports.messages().size();
    // With closed as the last message, the stuck chunk's done report must have come before it.
    EXPECT_EQ(reports.messages().back(), midi::OutputMessage::closed);
    EXPECT_EQ(reports.count(midi::OutputMessage::done), 1u);

    EXPECT_EQ(port->close(), midi::errorInvalidHandle);
    EXPECT_EQ(queue(header, chunk), midi::errorInvalidHandle);
    // Destroying a port that is already closed must not report a second time.
    port.reset();
    EXPECT_EQ(reports.messages().size(), reported);
}

TEST_F(AlsaOutputPortTest, AFailedWriteIsReportedOnReleaseAndFailsEveryLaterQueue)
{
    script->results = {midi::errorDeviceGone};
    open();
    midi::BufferHeader header;
    ASSERT_EQ(queue(header, chunk), midi::success);
    ASSERT_TRUE(reports.waitFor(midi::OutputMessage::done, 1));
    // Releasing the header is the owner's first chance to hear of it, e.g. after the last chunk.
    EXPECT_EQ(port->unprepareHeader(header), midi::errorDeviceGone);
    // The release reports the failure and still takes effect, so the owner need not try again.
    EXPECT_FALSE(header.has(midi::headerPrepared));
    EXPECT_EQ(queue(header, chunk), midi::errorDeviceGone);
    // Marked by hand, so that longMessage gets past its check for an unprepared header and has to
    // give the earlier failure itself.
    header.set(midi::headerPrepared);
    EXPECT_EQ(port->longMessage(header), midi::errorDeviceGone);
    // The one chunk is the failed one; the later ones did not reach the writer.
    EXPECT_EQ(script->chunks.size(), 1u);
    EXPECT_EQ(port->close(), midi::success);
}

TEST_F(AlsaOutputPortTest, RefusesHeadersThatAreNotReady)
{
    open();
    midi::BufferHeader header;
    // The header has no data and no length yet. Below it has both but is not prepared, which is a
    // different error.
    EXPECT_EQ(port->prepareHeader(header), midi::errorInvalidParameter);
    header.data = chunk.data();
    header.length = static_cast<std::uint32_t>(chunk.size());
    EXPECT_EQ(port->longMessage(header), midi::errorUnprepared);
    EXPECT_EQ(port->close(), midi::success);
    EXPECT_TRUE(script->chunks.empty());
}

// A port dropped without close must not leave its thread writing.
TEST_F(AlsaOutputPortTest, DestroyingAnOpenPortEndsAStuckChunk)
{
    script->stuck = true;
    open();
    midi::BufferHeader header;
    ASSERT_EQ(queue(header, chunk), midi::success);
    port.reset();
    // The destructor must end the write and report it before it returns, while the header still
    // exists.
    EXPECT_EQ(reports.count(midi::OutputMessage::done), 1u);
}

}  // namespace
