// SYXTransmitter in virtual time against the simulated port, driven as the update window
// drives it.
#include "transmit/syx_transmitter.h"

#include "support/case_name.h"
#include "support/heap_in_use.h"
#include "support/notice_queue.h"
#include "support/simulated_output.h"
#include "support/transfer_driver.h"
#include "support/transfer_image.h"
#include "support/virtual_clock.h"
#include "support/watchdog.h"
#include "transmit/transfer_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Faults = midi::SimulatedOutputService::Faults;

using midi::SimulatedOutputService;
using End = TransferDriver::End;
using namespace std::chrono_literals;

constexpr std::uint64_t someTime = 5'000'000;
constexpr std::uint64_t wholeTransfer = 600'000'000;  // well over the 137 s it needs

// The cast keeps the low 32 bits, so the count starts again at 0 after 4,294,967,295 ms.
std::uint32_t millisecondsOf(std::uint64_t microseconds)
{
    return static_cast<std::uint32_t>(microseconds / 1000);
}

// Wrap-safe, as the transmitter reads its clock.
std::int32_t millisecondsBetween(std::uint64_t earlier, std::uint64_t later)
{
    // The unsigned subtraction wraps along with the count: from 4,294,966,796 (500 ms before the
    // wrap) to 11 gives 511. Both times are cut to whole milliseconds first, so 1,999 us and 2,000
    // us count as 1 ms apart.
    return static_cast<std::int32_t>(millisecondsOf(later) - millisecondsOf(earlier));
}

// Drops what else is recorded with each byte, so that the stream can be compared with the image in
// one step.
std::vector<std::uint8_t> valuesOf(const std::vector<SimulatedOutputService::ReceivedByte>& bytes)
{
    std::vector<std::uint8_t> values;
    values.reserve(bytes.size());
    for (const auto& byte : bytes)
        values.push_back(byte.value);
    return values;
}

std::vector<std::uint32_t> lengthsOf(const std::vector<SimulatedOutputService::QueuedChunk>& chunks)
{
    std::vector<std::uint32_t> lengths;
    for (const auto& chunk : chunks)
        lengths.push_back(chunk.length);
    return lengths;
}

// One transmitter on one simulated unit, on a virtual clock, with the window's notice queue.
struct Rig {
    // By default the simulated port adds no delay of its own, which lets a test demand exact
    // pacing. With reportOnWireEnd a chunk is reported done only when the clock has reached the
    // end of its time on the wire and settle() is called.
    explicit Rig(std::uint64_t start = someTime, bool reportOnWireEnd = false)
        : clock(start),
          outputs({{"Unit", midi::Technology::hardwarePort, false}}, clock, reportOnWireEnd),
          transmitter(outputs, clock),
          driver(transmitter, notices, clock)
    {
        transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    }

    // The limit counts from the clock's time at this call, not from the start of the rig, so a
    // second run on the same rig gets the full limit again.
    TransferDriver::Run run(std::uint64_t limit = wholeTransfer)
    {
        return driver.runVirtual(clock, outputs, limit);
    }

    // The order matters: outputs refers to the clock, the transmitter to both, and the driver to
    // the transmitter and the queue. Destruction runs the other way, so the transmitter is gone
    // before the queue it posts to.
    VirtualClock clock;
    SimulatedOutputService outputs;
    NoticeQueue notices;
    SYXTransmitter transmitter;
    TransferDriver driver;
};

// Each chunk waits for its predecessor's pacing window; `exact` when nothing else delays it.
void expectPacing(const std::vector<SimulatedOutputService::QueuedChunk>& chunks, bool exact)
{
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        // A 32-byte first chunk gives 11 + 500 = 511 ms, and a 64-byte chunk after that gives 23
        // ms. The pause belongs to the first chunk alone, hence k == 1.
        const std::int32_t window = SYXTransmitter::ChunkTime(chunks[k - 1].length) +
                                    (k == 1 ? SYXTransmitter::firstChunkPause : 0);
        const std::int32_t gap =
            millisecondsBetween(chunks[k - 1].microseconds, chunks[k].microseconds);
        if (exact ? gap != window : gap < window) {
            ADD_FAILURE() << "chunk " << k << " went " << gap << " ms after its predecessor, "
                          << "whose pacing window is " << window << " ms";
            // Stops at the first bad gap, since one shift in the pace could otherwise report
            // thousands of chunks.
            return;
        }
    }
}

// Service's percentage is 100 - outstanding * 100 / size, where outstanding counts every byte
// not yet reported done; each done report is a notice of value 0.
void expectPercentages(const TransferDriver::Run& run, const std::vector<NoticeQueue::Notice>& log,
                       const std::vector<SimulatedOutputService::QueuedChunk>& chunks,
                       std::uint32_t size)
{
    // Entry 0 stands for the time before any notice, so the vector has one entry more than the log
    // and a call's noticesBefore can index it directly.
    std::vector<std::uint32_t> doneAfter{0};  // bytes reported done after n notices
    std::size_t reported = 0;
    // Matches the done reports to the chunks in the order they were queued. Chunks of 32 and 64
    // bytes with notice values 0, 0, 3 give 0, 32, 96, 96: a notice with another value repeats the
    // sum.
    for (const auto& notice : log)
        doneAfter.push_back(doneAfter.back() + (notice.value == 0 ? chunks[reported++].length : 0));
    bool reached100 = false;
    for (const auto& call : run.calls) {
        const std::uint32_t outstanding = size - doneAfter[call.noticesBefore];
        // The quotient is rounded down, so the percentage is rounded up: 64 of 96 bytes
        // outstanding give 100 - 66 = 34. The formula yields 100 once nothing is outstanding, so
        // it does not fit a transfer in which Service returns 99 while it drains.
        const int expected = static_cast<int>(100 - outstanding * 100 / size);
        if (call.percent != expected) {
            ADD_FAILURE() << "Service returned " << call.percent << " with " << outstanding
                          << " bytes outstanding, not " << expected;
            return;
        }
        // 100 can come before the last byte is done: for 380,452 bytes it is due as soon as 3,804
        // or fewer are outstanding.
        reached100 = reached100 || call.percent == 100;
    }
    EXPECT_TRUE(reached100);
}

struct TransferCase {
    const char* name;
    // In microseconds. Starting at beforeMillisecondWrap puts the wrap of the 32-bit millisecond
    // count 2 s into the transfer, so the paced chunks run across it.
    std::uint64_t start;
    bool reportOnWireEnd;
};

class WholeImage : public testing::TestWithParam<TransferCase> {};

TEST_P(WholeImage, ArrivesVerbatimInPacedChunksAndNothingFollows)
{
    // This limit is real time and catches a hang; the virtual minutes of the transfer are bounded
    // by wholeTransfer.
    const Watchdog watchdog(60s, "whole image in virtual time");
    const std::vector<std::uint8_t> image = readTransferImage();
    ASSERT_EQ(image.size(), 380'452U);
    Rig rig(GetParam().start, GetParam().reportOnWireEnd);
    const auto size = static_cast<std::uint32_t>(image.size());

    // With `true` the transmitter takes over the malloc'ed copy and releases it, so the test must
    // not free it. The image itself stays here for the comparison at the end.
    rig.transmitter.Start(0, mallocCopy(image.data(), size), size, true, firstChunkSize);
    const TransferDriver::Run run = rig.run();

    ASSERT_EQ(run.end, End::success);
    EXPECT_STREQ(run.outcome.message, "Closing MIDI device.");
    EXPECT_STREQ(run.outcome.caption, "Transmission complete...");
    EXPECT_TRUE(run.openAtOutcome) << "the pump closes after showing the outcome";
    EXPECT_FALSE(rig.transmitter.IsOpen());
    // The cause can still be read after the close, and after a success it names no step and counts
    // the whole image as delivered.
    const FailureCause cause = rig.transmitter.Cause();
    EXPECT_EQ(cause.step, TransferStep::none);
    EXPECT_EQ(cause.delivered, size);
    EXPECT_EQ(cause.total, size);
    EXPECT_EQ(cause.detail.port.path, "simulated");

    const auto chunks = rig.outputs.queued();
    // 32 + 5,944 x 64 + 4 = 380,452 bytes, which makes 1 + 5,944 + 1 chunks.
    ASSERT_EQ(chunks.size(), 5'946U);
    std::vector<std::uint32_t> expectedLengths(5'946, 64);
    expectedLengths.front() = 32;
    expectedLengths.back() = 4;
    EXPECT_EQ(lengthsOf(chunks), expectedLengths);

    // A port that reports at the wire's end can hold a chunk back beyond its predecessor's window,
    // so in that case only the lower bound is checked.
    expectPacing(chunks, !GetParam().reportOnWireEnd);
    const std::int32_t total =
        millisecondsBetween(chunks.front().microseconds, run.endMicroseconds);
    // The sum of all the pacing windows: 511 ms after the first chunk, 5,944 x 23 = 136,712 ms
    // after the full ones and 1 ms after the last 4 bytes. The last window counts too, because
    // success is declared only when it is over.
    EXPECT_GE(total, 137'224);
    if (!GetParam().reportOnWireEnd) {
        EXPECT_EQ(total, 137'224) << "an instantly draining port adds no delay";
    }

    const auto log = rig.notices.log();
    for (const auto& notice : log)
        ASSERT_EQ(notice.message, WM_TRANSMIT_NOTIFY);
    if (GetParam().reportOnWireEnd)
        expectPercentages(run, log, chunks, size);

    EXPECT_FALSE(rig.outputs.portOpen());
    EXPECT_EQ(valuesOf(rig.outputs.received()), image) << "byte-identical, nothing after the last";
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, WholeImage,
    testing::Values(TransferCase{"instantPort", someTime, false},
                    TransferCase{"clockWrapsMidTransfer", beforeMillisecondWrap, false},
                    TransferCase{"reportAtWireEnd", beforeMillisecondWrap, true}),
    caseName<TransferCase>);

// Chunks are cut at fixed offsets whatever the bytes are; here the image starts inside a
// SysEx message and messages end and begin inside chunks.
struct CutCase {
    const char* name;
    std::uint32_t size;
    std::uint32_t firstChunk;
    // The chunk lengths expected at the port, in the order they are queued.
    std::vector<std::uint32_t> lengths;
};

class Cutting : public testing::TestWithParam<CutCase> {};

TEST_P(Cutting, ChunksFallAtFixedOffsets)
{
    const Watchdog watchdog(10s, "cutting");
    const std::vector<std::uint8_t> image = readTransferImage();
    // The slice has to lie inside the image: the largest case, 200 bytes, needs an image of at
    // least 860.
    const std::vector<std::uint8_t> part(image.begin() + 660,
                                         image.begin() + 660 + GetParam().size);
    Rig rig;

    rig.transmitter.Start(0, mallocCopy(part.data(), part.size()), GetParam().size, true,
                          GetParam().firstChunk);
    const TransferDriver::Run run = rig.run();

    EXPECT_EQ(run.end, End::success);
    EXPECT_EQ(lengthsOf(rig.outputs.queued()), GetParam().lengths);
    EXPECT_EQ(valuesOf(rig.outputs.received()), part);
    expectPacing(rig.outputs.queued(), true);
}

// After the first chunk come chunks of 64 bytes, and the last one takes what remains: 200 bytes
// with a first chunk of 5 leave 195 = 3 x 64 + 3. An image shorter than the first chunk goes out
// as a single chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, Cutting,
                         testing::Values(CutCase{"oneByte", 1, 32, {1}},
                                         CutCase{"exactlyTheFirstChunk", 32, 32, {32}},
                                         CutCase{"oneByteMore", 33, 32, {32, 1}},
                                         CutCase{"fullChunks", 160, 32, {32, 64, 64}},
                                         CutCase{"shortLast", 161, 32, {32, 64, 64, 1}},
                                         CutCase{"otherFirstChunk", 200, 5, {5, 64, 64, 64, 3}}),
                         caseName<CutCase>);

// The first chunk's window (its 11 ms and the 500 ms pause) is longer than one timer may wait:
// the pump splits it, and a Service call at the split sends nothing early.
TEST(SYXTransmitter, AWaitLongerThanOneTimerTakesSeveral)
{
    const Watchdog watchdog(10s, "long wait");
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig;
    rig.transmitter.Start(0, mallocCopy(image.data(), 96), 96, true, firstChunkSize);
    const TransferDriver::Run run = rig.run();

    ASSERT_EQ(run.end, End::success);
    const std::int32_t firstWindow =
        SYXTransmitter::ChunkTime(firstChunkSize) + SYXTransmitter::firstChunkPause;
    // If this no longer holds, a single timer is enough and the checks below test nothing.
    ASSERT_GT(firstWindow, longestTimerWait);
    ASSERT_GE(run.wakeUps.size(), 2U);
    EXPECT_EQ(run.wakeUps[0], longestTimerWait);
    // The second timer covers exactly the rest, because the virtual clock stops at the very moment
    // the first one expires. This needs a window of at most twice longestTimerWait.
    EXPECT_EQ(run.wakeUps[1], firstWindow - longestTimerWait);
    for (const std::int32_t wait : run.wakeUps)
        EXPECT_LE(wait, longestTimerWait);
    expectPacing(rig.outputs.queued(), true);
}

TEST(SYXTransmitter, DrainingReturns99AndPostsTwoNoticesPerCallUntilTheLastWindowIsOver)
{
    const Watchdog watchdog(10s, "draining");
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig(someTime, true);  // the port reports only when the clock reaches the wire's end
    rig.transmitter.Start(0, mallocCopy(image.data(), 96), 96, true, firstChunkSize);

    // Moves to the moment the first chunk leaves the wire, 10.24 ms after it was queued. The
    // settle() on the next line then reports it done and finds nothing else under way.
    rig.clock.advanceTo(*rig.outputs.settle());
    ASSERT_FALSE(rig.outputs.settle());
    rig.clock.advanceBy(511'000);
    // This call also queues the second and last chunk, which is why settle() has a time to give on
    // the next line. 6,400 / 96 is 66, so the result is 34.
    EXPECT_EQ(rig.transmitter.Service(), 100 - 64 * 100 / 96) << "the last 64 bytes in flight";
    rig.clock.advanceTo(*rig.outputs.settle());  // 20.48 ms of wire for 64 bytes
    ASSERT_FALSE(rig.outputs.settle());
    const std::vector<NoticeQueue::Notice> beforeDraining = rig.notices.log();
    ASSERT_EQ(beforeDraining.size(), 2U);
    EXPECT_EQ(beforeDraining.back().value, 0) << "done";

    // All the bytes are done after 20.48 ms, but the last chunk's window lasts 23 ms, so the
    // transfer is not complete yet.
    EXPECT_EQ(rig.transmitter.Service(), 99);
    rig.clock.advanceBy(1'000);
    EXPECT_EQ(rig.transmitter.Service(), 99);
    const std::vector<NoticeQueue::Notice> log = rig.notices.log();
    // Skips the two done notices that came before draining began.
    const std::vector<NoticeQueue::Notice> draining(log.begin() + 2, log.end());
    // The values match the whole milliseconds left in the window: 23 - 20 = 3 at the first call
    // and 23 - 21 = 2 one millisecond later, each posted twice.
    const std::vector<NoticeQueue::Notice> expected{{WM_TRANSMIT_NOTIFY, 3},
                                                    {WM_TRANSMIT_NOTIFY, 3},
                                                    {WM_TRANSMIT_NOTIFY, 2},
                                                    {WM_TRANSMIT_NOTIFY, 2}};
    EXPECT_EQ(draining, expected);

    // Two more milliseconds make 23 since the last chunk was queued, which ends its window.
    rig.clock.advanceBy(2'000);
    // Taken just before the last call, to show that the call which throws Success posts no further
    // notice.
    const std::size_t posted = rig.notices.postedCount();
    try {
        static_cast<void>(rig.transmitter.Service());
        ADD_FAILURE() << "no Success once the last pacing window is over";
    } catch (const SYXTransmitter::Success& done) {
        EXPECT_STREQ(done.message, "Closing MIDI device.");
    }
    EXPECT_EQ(rig.notices.postedCount(), posted);
}

// The unit gets its pause after the first chunk has left: a first chunk reported late (its
// write came late) moves the second one by as much.
TEST(SYXTransmitter, ThePauseAfterTheFirstChunkCountsFromItsCompletionReport)
{
    const Watchdog watchdog(10s, "late first report");
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig(someTime, true);
    rig.transmitter.Start(0, mallocCopy(image.data(), 96), 96, true, firstChunkSize);
    // The clock passes the end of the wire without a settle(), so the port has not reported the
    // chunk yet; the settle() that follows does so at 100 ms.
    rig.clock.advanceBy(100'000);
    ASSERT_FALSE(rig.outputs.settle()) << "the first chunk is reported 100 ms after its hand-over";

    rig.clock.advanceTo(someTime + 511'000);
    static_cast<void>(rig.transmitter.Service());
    EXPECT_EQ(rig.outputs.queued().size(), 1U) << "511 ms after the hand-over";
    // 100 + 500 - 511 = 89 ms are left. Counted from the hand-over, the window would be over by
    // now and the second chunk would already have gone out.
    EXPECT_EQ(rig.transmitter.TimeToWait(), 100 + SYXTransmitter::firstChunkPause - 511);
    rig.clock.advanceTo(someTime + 600'000);
    static_cast<void>(rig.transmitter.Service());
    EXPECT_EQ(rig.outputs.queued().size(), 2U) << "500 ms after the report";
}

// The owner may call Service while a chunk is still at the port (before its done notice):
// the transmitter must then leave that chunk and its header alone.
TEST(SYXTransmitter, ServiceLeavesAChunkStillAtThePortAlone)
{
    const Watchdog watchdog(10s, "chunk at the port");
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig(someTime, true);
    // Fault positions count chunks from 0, so this is the second chunk: the first completes
    // normally and the transfer gets past its pause.
    rig.outputs.setFaults(Faults{.neverCompleteAt = 1});
    rig.transmitter.Start(0, mallocCopy(image.data(), 200), 200, true, 32);
    rig.clock.advanceTo(*rig.outputs.settle());
    ASSERT_FALSE(rig.outputs.settle()) << "the first chunk is done";
    rig.clock.advanceBy(511'000);
    // 200 bytes are cut into 32, 64, 64 and 40. With the first 32 done, 168 are outstanding and
    // 168 x 100 / 200 = 84, which leaves 16.
    constexpr int secondChunkAtThePort = 100 - (64 + 104) * 100 / 200;
    ASSERT_EQ(rig.transmitter.Service(), secondChunkAtThePort);
    const std::size_t posted = rig.notices.postedCount();

    // The steps add up: the first call comes 5 ms into the chunk's window of 23 ms, the second
    // after 1,005 ms.
    for (const std::uint64_t later :
         {5'000U, 1'000'000U}) {  // within its pacing window, then past it
        rig.clock.advanceBy(later);
        EXPECT_EQ(rig.transmitter.Service(), secondChunkAtThePort);
    }
    // The third chunk stays back although the pacing window is long over: the second one must be
    // reported done first.
    EXPECT_EQ(rig.outputs.queued().size(), 2U);
    EXPECT_EQ(rig.notices.postedCount(), posted) << "the chunk's own done notice wakes the owner";
    // Close has to return even though the port will not finish this chunk by itself; if it waited
    // for that, the watchdog would abort the test.
    rig.transmitter.Close();
    EXPECT_FALSE(rig.outputs.portOpen());
}

// Every failure: its texts, the transmitter closed, the owned image released.
struct FailureCase {
    const char* name;
    Faults faults;
    std::uint32_t size;        // as passed to Start
    std::uint32_t firstChunk;  // as passed to Start
    bool thrownByStart;
    const char* message;
    // How many chunks reach the wire before the failure; the test turns this into bytes.
    std::uint32_t chunksDelivered;
    TransferStep step;  // the cause's
};

constexpr std::uint32_t imageSize = 380'452;
constexpr const char* openFailed = "Failed to open MIDI output";
constexpr const char* buffersFailed = "Failed to initialize MIDI buffers";
constexpr const char* transmitFailed = "Failed to transmit MIDI data";

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, GiveTheirTextsAndLeaveNothingOpenOrHeld)
{
    const Watchdog watchdog(10s, "failures");
    const FailureCase& failure = GetParam();
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig;
    rig.outputs.setFaults(failure.faults);

    // Read before the copy is made, so that a copy still held afterwards shows up as growth.
    const std::size_t heapBefore = heapInUse();
    // The copy has the real image's length whatever failure.size says. In the imageTooLarge case
    // the size passed exceeds the buffer, so Start must refuse it before reading that far.
    std::uint8_t* owned = mallocCopy(image.data(), image.size());
    TransferDriver::Run run;
    try {
        rig.transmitter.Start(0, owned, failure.size, true, failure.firstChunk);
        run = rig.run();
    } catch (const SYXTransmitter::Except& thrown) {
        // When Start throws there is no Run from the driver, so one is filled in here and the
        // checks below serve both kinds of failure.
        run.end = End::failure;
        run.outcome = thrown;
        EXPECT_TRUE(failure.thrownByStart);
    }
    ASSERT_EQ(run.end, End::failure);
    EXPECT_STREQ(run.outcome.message, failure.message);
    EXPECT_STREQ(run.outcome.caption, "MIDI Device Error");

    EXPECT_FALSE(rig.transmitter.IsOpen());
    EXPECT_FALSE(rig.outputs.portOpen());
    // Half an image is the allowance for other allocations, such as the rig's records. A copy that
    // was not released would add 380,452 bytes and exceed it.
    EXPECT_LT(heapInUse(), heapBefore + image.size() / 2) << "the owned image is released";
    // Holds for a first chunk of 32 and full chunks after it: 3 chunks are 32 + 2 x 64 = 160
    // bytes. Zero needs its own branch, because the unsigned 0 - 1 would wrap.
    const std::uint32_t delivered =
        failure.chunksDelivered == 0 ? 0 : 32 + 64 * (failure.chunksDelivered - 1);
    EXPECT_EQ(rig.outputs.received().size(), delivered);
    const FailureCause cause = rig.transmitter.Cause();
    EXPECT_EQ(cause.step, failure.step);
    EXPECT_NE(cause.result, midi::success);
    EXPECT_EQ(cause.detail.error.code, static_cast<long>(cause.result));
    EXPECT_EQ(cause.delivered, delivered);
    EXPECT_EQ(cause.total, failure.size);
    // Starts refused for their arguments open no port, so they have no path to check.
    if (failure.step == TransferStep::open || rig.outputs.opens() > 0) {
        EXPECT_EQ(cause.detail.port.path, "simulated") << "where the port led";
    }

    const std::size_t posted = rig.notices.postedCount();
    // After a failure the transmitter behaves like a closed one: Service returns 0 and posts
    // nothing, so a notice still in the owner's queue does no harm.
    EXPECT_EQ(rig.transmitter.Service(), 0);
    EXPECT_EQ(rig.notices.postedCount(), posted);
}

// Fault positions count from 0, so a fault at 3 hits the fourth chunk after three were delivered.
// A failed write ends in step `write` in mid-transfer but in step `drain` on the last chunk.
// 42,949,673 is the smallest size whose product with 100 no longer fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Paths, Failures,
    testing::Values(FailureCase{"openFails", Faults{.failOpen = true}, imageSize, 32, true,
                                openFailed, 0, TransferStep::open},
                    FailureCase{"firstPrepareFails", Faults{.failPrepareAt = 0}, imageSize, 32,
                                true, buffersFailed, 0, TransferStep::queue},
                    FailureCase{"firstQueueFails", Faults{.failQueueAt = 0}, imageSize, 32, true,
                                buffersFailed, 0, TransferStep::queue},
                    FailureCase{"noImage", Faults{}, 0, 32, true, buffersFailed, 0,
                                TransferStep::queue},
                    FailureCase{"noFirstChunk", Faults{}, imageSize, 0, true, buffersFailed, 0,
                                TransferStep::queue},
                    FailureCase{"imageTooLarge", Faults{}, 42'949'673, 32, true, buffersFailed, 0,
                                TransferStep::queue},
                    FailureCase{"laterPrepareFails", Faults{.failPrepareAt = 3}, imageSize, 32,
                                false, transmitFailed, 3, TransferStep::queue},
                    FailureCase{"laterQueueFails", Faults{.failQueueAt = 3}, imageSize, 32, false,
                                transmitFailed, 3, TransferStep::queue},
                    FailureCase{"deviceVanishes", Faults{.vanishAt = 100}, imageSize, 32, false,
                                transmitFailed, 100, TransferStep::queue},
                    FailureCase{"laterWriteFails", Faults{.failWriteAt = 100}, imageSize, 32, false,
                                transmitFailed, 100, TransferStep::write},
                    // The last chunk (4 bytes after 32 + 10 x 64) fails after it was queued: no
                    // Success for a lost tail.
                    FailureCase{"lastWriteFails", Faults{.failWriteAt = 11}, 676, 32, false,
                                transmitFailed, 11, TransferStep::drain}),
    caseName<FailureCase>);

TEST(SYXTransmitter, InvalidStartArgumentsOpenNoPort)
{
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig;
    // Start takes over the copy even when it throws, so the test does not free it; the noImage and
    // noFirstChunk cases of Failures check that it is released.
    EXPECT_THROW(rig.transmitter.Start(0, mallocCopy(image.data(), 64), 0, true, 32),
                 SYXTransmitter::Except);
    EXPECT_THROW(rig.transmitter.Start(0, mallocCopy(image.data(), 64), 64, true, 0),
                 SYXTransmitter::Except);
    EXPECT_EQ(rig.outputs.opens(), 0U);
}

// Covers a transmitter that was never started; the tests of failures and of Close check the same
// after a transfer has ended.
TEST(SYXTransmitter, ServiceOnAClosedTransmitterDoesNothing)
{
    Rig rig;
    EXPECT_EQ(rig.transmitter.Service(), 0);
    EXPECT_EQ(rig.notices.postedCount(), 0U);
    EXPECT_EQ(rig.outputs.opens(), 0U);
}

TEST(SYXTransmitter, CloseTwiceMidTransferSendsNothingAndReleasesTheImageOnce)
{
    const Watchdog watchdog(10s, "close twice");
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig;
    const std::size_t heapBefore = heapInUse();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()),
                          static_cast<std::uint32_t>(image.size()), true, firstChunkSize);
    // Stops the driver after at most 2 s of virtual time. `overran` shows that an event was still
    // pending, so the transfer is cut off in the middle.
    ASSERT_EQ(rig.run(2'000'000).end, End::overran);
    const std::size_t received = rig.outputs.received().size();
    // More than the first chunk has arrived, so Close comes after the long pause, among the
    // regular chunks.
    ASSERT_GT(received, 32U);

    rig.transmitter.Close();
    // The second Close must find nothing left to release, as freeing the image twice would corrupt
    // the heap.
    rig.transmitter.Close();
    EXPECT_FALSE(rig.transmitter.IsOpen());
    EXPECT_FALSE(rig.outputs.portOpen());
    EXPECT_EQ(rig.outputs.received().size(), received);
    EXPECT_LT(heapInUse(), heapBefore + image.size() / 2);
    const std::size_t posted = rig.notices.postedCount();
    EXPECT_EQ(rig.transmitter.Service(), 0);
    EXPECT_EQ(rig.notices.postedCount(), posted);
}

TEST(SYXTransmitter, CloseLeavesAnImageItDoesNotOwn)
{
    const std::vector<std::uint8_t> image = readTransferImage();
    std::vector<std::uint8_t> borrowed(image.begin(), image.begin() + 200);
    Rig rig;
    // With `false` the buffer stays the caller's. It is a vector's own storage, so if the
    // transmitter freed it, the vector would free it a second time.
    rig.transmitter.Start(0, borrowed.data(), 200, false, 32);
    rig.transmitter.Close();
    EXPECT_TRUE(std::equal(borrowed.begin(), borrowed.end(), image.begin()));
}

TEST(SYXTransmitter, StartOverARunningTransferClosesItFirst)
{
    const Watchdog watchdog(10s, "start over");
    const std::vector<std::uint8_t> image = readTransferImage();
    const std::vector<std::uint8_t> second(image.begin() + 1000, image.begin() + 1500);
    Rig rig;
    const std::size_t heapBefore = heapInUse();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()),
                          static_cast<std::uint32_t>(image.size()), true, firstChunkSize);
    ASSERT_EQ(rig.run(2'000'000).end, End::overran);
    // Read before the second Start, so any byte of the first image sent after this point breaks
    // the comparison at the end.
    const std::size_t firstDelivered = rig.outputs.received().size();

    // The simulated unit refuses a second open while the first port is still open.
    rig.transmitter.Start(0, mallocCopy(second.data(), second.size()), 500, true, firstChunkSize);
    EXPECT_EQ(rig.outputs.opens(), 2U);
    // The second image adds only 500 bytes, so the heap stays below the limit unless the first
    // copy is still held.
    EXPECT_LT(heapInUse(), heapBefore + image.size() / 2) << "the first image is released";
    ASSERT_EQ(rig.run().end, End::success);

    // The simulated unit records the bytes of both transfers in one stream: the part of the first
    // image that got out, followed directly by the whole second one.
    std::vector<std::uint8_t> expected(image.begin(), image.begin() + firstDelivered);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(valuesOf(rig.outputs.received()), expected);
}

// Cancel while a chunk is still at the port (one that is on the wire, one the port never
// finishes) or between two chunks. What the cause counts just before Cancel is every chunk the
// port has reported done; one that Cancel cuts off is not.
struct CancelCase {
    const char* name;
    Faults faults;
    // With 0 the driver handles just what is due already and returns before it moves the clock.
    std::uint64_t runFor;   // virtual time the driver runs
    // This time passes without the driver, so no notice or timer that falls due in it reaches the
    // pump.
    std::uint64_t thenFor;  // and how much later Cancel comes
    // Bytes on the wire by the end of the test, including those of a chunk that was cut off;
    // bytesCounted leaves such a chunk out entirely.
    std::size_t bytesSent;
    std::uint32_t bytesCounted;  // by the cause, just before Cancel
};

class Cancel : public testing::TestWithParam<CancelCase> {};

TEST_P(Cancel, EndsTheChunkInBoundedTimeAndNothingIsReportedAfterClose)
{
    const Watchdog watchdog(10s, "cancel");
    const std::vector<std::uint8_t> image = readTransferImage();
    Rig rig(someTime, true);
    rig.outputs.setFaults(GetParam().faults);
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()),
                          static_cast<std::uint32_t>(image.size()), true, firstChunkSize);
    const TransferDriver::Run run = rig.run(GetParam().runFor);
    // The run ends as `overran` where the limit cuts it off and as `stalled` where the port never
    // completes a chunk, so the check only rules out success.
    ASSERT_NE(run.end, End::success);
    rig.clock.advanceBy(GetParam().thenFor);
    // Lets the port report the chunks whose time on the wire is over, so that the cause counts
    // them before Close.
    static_cast<void>(rig.outputs.settle());
    EXPECT_EQ(rig.transmitter.Cause().delivered, GetParam().bytesCounted);

    rig.transmitter.Close();
    EXPECT_FALSE(rig.transmitter.IsOpen());
    EXPECT_FALSE(rig.outputs.portOpen());
    const std::size_t posted = rig.notices.postedCount();
    // Ten seconds are far more than a cut-off chunk would need, so a late completion or a leftover
    // byte would show up in the two checks below.
    rig.clock.advanceBy(10'000'000);
    static_cast<void>(rig.outputs.settle());
    EXPECT_EQ(rig.notices.postedCount(), posted);
    EXPECT_EQ(rig.outputs.received().size(), GetParam().bytesSent);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, Cancel,
    testing::Values(
        // 5 ms into the first chunk's 10.24 ms on the wire: 15 bytes are out.
        CancelCase{"onTheWire", Faults{}, 0, 5'000, 15, 0},
        CancelCase{"neverCompleting", Faults{.neverCompleteAt = 5}, wholeTransfer, 0, 32 + 4 * 64,
                   32 + 4 * 64},
        // In the pause after the first chunk, which left the wire at 10.24 ms.
        CancelCase{"inTheFirstPause", Faults{}, 0, 100'000, 32, 32},
        // The second chunk, sent at 511 ms, left the wire at 531.48 ms; the third is due at 534.
        CancelCase{"betweenLaterChunks", Faults{}, 532'000, 0, 96, 96}),
    caseName<CancelCase>);

struct ChunkTimeCase {
    std::uint32_t bytes;
    std::int32_t milliseconds;
};

// The rate is nine tenths of the 3,125 bytes a second that a MIDI wire carries, so a full chunk's
// window of 23 ms outlasts its 20.48 ms on the wire. 64 / 2,812.5 s is 22.76 ms and becomes 23;
// one byte, at 0.36 ms, becomes 0.
TEST(SYXTransmitter, ChunkTimeIsTheBytesAt2812AndAHalfBytesASecondRoundedHalfUp)
{
    // For the largest size, bytes x 1000 does not fit in 32 bits, so a calculation of that width
    // would fail here.
    const std::vector<ChunkTimeCase> cases{
        {1, 0}, {2, 1}, {4, 1}, {32, 11}, {64, 23}, {1'000'000, 355'556}, {42'949'672, 15'270'994}};
    for (const auto& [bytes, milliseconds] : cases)
        EXPECT_EQ(SYXTransmitter::ChunkTime(bytes), milliseconds) << bytes << " bytes";
}

}  // namespace
