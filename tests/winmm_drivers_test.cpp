// The WinMM backend over drivers as Windows has them, in virtual time: one that reports MOM_DONE
// on a thread of its own, and Windows MIDI Services, whose midiOutLongMsg takes each piece's
// wire time and reports inside the call; what the history says of either; a close WinMM
// refused, tried again at the next Update.
#include "platform/midi/winmm/winmm_detail.h"
#include "support/case_name.h"
#include "support/fake_winmm.h"
#include "support/malloc_copy.h"
#include "support/pacing_schedule.h"
#include "support/thread_allocations.h"
#include "support/watchdog.h"
#include "support/winmm_rig.h"
#include "transmit/failure_cause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = WinmmRig::Outcome;

// Gives 257 pieces: one of 32 bytes, 255 of 64 and a last one of 32. That is enough to follow the
// pacing piece by piece.
constexpr std::uint32_t imageSize = 16 * 1024;
constexpr std::uint32_t anHour = 3'600'000;
// The window's thread may spend this long in one Service call: no piece's wire time.
constexpr std::uint64_t serviceLimit = 2'000;  // us

// Neighbouring pieces differ, because the values repeat after 127 bytes and not after 64.
// Comparing a piece with its own part of the image therefore also checks its place in the order.
std::vector<std::uint8_t> testImage()
{
    std::vector<std::uint8_t> image(imageSize);
    for (std::uint32_t k = 0; k < imageSize; ++k)
        image[k] = static_cast<std::uint8_t>(k % 127);
    return image;
}

// Copies the bytes from offset up to offset + length. Nothing checks the range, so the caller has
// to keep it inside the image.
std::vector<std::uint8_t> part(const std::vector<std::uint8_t>& image, std::size_t offset,
                               std::size_t length)
{
    return {image.begin() + static_cast<std::ptrdiff_t>(offset),
            image.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

enum class Stack { legacy, midiServices };

struct DriverCase {
    const char* name;
    Stack stack;
    // Compared with the stack named in the transfer's Cause, which is filled in for a success as
    // well as for a failure.
    const char* recorded;  // the history's stack field
};

void PrintTo(const DriverCase& tested, std::ostream* out)
{
    *out << tested.name;
}

// Makes a driver with the single device Unit for either stack. The legacy one reports after 21 ms:
// MIDI carries 3,125 bytes a second, so 64 bytes take 20.48 ms, rounded up.
std::unique_ptr<FakeWinmm> makeDriver(Stack stack)
{
    if (stack == Stack::midiServices)
        return std::make_unique<FakeWinmm>(std::vector<std::string>{"Unit"},
                                           FakeWinmm::MidiServices{});
    // Done when 64 bytes have left the wire, on the driver's own thread.
    return std::make_unique<FakeWinmm>(std::vector<std::string>{"Unit"},
                                       FakeWinmm::Driver{.doneAfter = 21, .ownThread = true});
}

class OverDriver : public testing::TestWithParam<DriverCase> {};

// Sends the whole image over either kind of driver and then reads the driver's record of it: which
// bytes came in which piece, when, and on which thread. The same demands hold for both, though one
// returns from the call at once and the other stays in it for the wire time.
TEST_P(OverDriver, WholeImagePacedFromTheHandOverWithTheWindowNeverWaiting)
{
    const Watchdog watchdog(60s, "transfer over a Windows driver");
    const std::unique_ptr<FakeWinmm> driver = makeDriver(GetParam().stack);
    // Gives the driver a counter of the calling thread's allocations, which is what the check on
    // callbackAllocations at the end rests on.
    driver->countAllocations(&threadAllocations);
    WinmmRig rig(*driver);
    const std::vector<std::uint8_t> image = testImage();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    ASSERT_EQ(rig.drive(anHour), Outcome::success);
    EXPECT_EQ(rig.transmitter.Cause().detail.port.stack, GetParam().recorded);
    rig.transmitter.Close();

    EXPECT_EQ(driver->wire, image);
    EXPECT_EQ(driver->resets, 0u);
    const std::vector<ScheduledChunk> schedule = PacingSchedule(imageSize);
    // Asserted and not just expected, because the loop uses the schedule's index for the pieces
    // too.
    ASSERT_EQ(driver->pieces.size(), schedule.size()) << "each piece once";
    // Times count from the first piece, in microseconds, while the schedule is in milliseconds. A
    // piece queued 510,400 us after the first counts as 510 ms, and the allowance of 1 lets it
    // pass an earliest time of 511.
    const std::uint64_t first = driver->pieces[0].queuedAt;
    for (std::size_t k = 0; k < schedule.size(); ++k) {
        SCOPED_TRACE(k);
        const FakeWinmm::Piece& piece = driver->pieces[k];
        EXPECT_EQ(piece.bytes, part(image, schedule[k].offset, schedule[k].length));
        // A call that lasts for the wire time would freeze the window, so the pieces have to come
        // from another thread.
        EXPECT_NE(piece.thread, std::this_thread::get_id()) << "queued on the window's thread";
        // Less the millisecond of the transmitter's clock.
        EXPECT_GE(static_cast<std::int64_t>((piece.queuedAt - first) / 1000) + 1,
                  schedule[k].earliest)
            << "ahead of the schedule";
    }
    // Guards the first element, which the next check reads.
    ASSERT_FALSE(driver->reportedAt.empty());
    // The first pause is 500 ms; the bound is 1 ms less because the transmitter's clock counts
    // whole milliseconds.
    EXPECT_GE(driver->pieces[1].queuedAt - driver->reportedAt[0], 499'000u)
        << "the first pause counts from the first report";
    // Even a 32-byte piece takes 10.24 ms on the wire, so a Service call that waited for one would
    // be well over the limit of 2 ms.
    EXPECT_LE(rig.longestService, serviceLimit) << "the window's thread waited in Service";
    EXPECT_EQ(driver->callbackAllocations.load(), 0u) << "allocated in WinMM's callback";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OverDriver,
    testing::Values(DriverCase{"reportsOnItsOwnThread", Stack::legacy, "legacy"},
                    DriverCase{"midiServices", Stack::midiServices, "Windows MIDI Services"}),
    caseName<DriverCase>);

// Piece 3, counted from 0, does not get through its call in time. The write has to fail without a
// reset and without sending that piece again, since its bytes may have reached the unit already.
TEST(MidiServices, APieceNotTakenFailsTheWriteWithoutResetOrAPieceTwice)
{
    const Watchdog watchdog(30s, "stalled piece");
    FakeWinmm driver({"Unit"}, FakeWinmm::MidiServices{.stalledPiece = 3});
    WinmmRig rig(driver);
    const std::vector<std::uint8_t> image = testImage();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    ASSERT_EQ(rig.drive(anHour), Outcome::failure);
    EXPECT_EQ(rig.failure, "Failed to transmit MIDI data");
    EXPECT_LE(rig.longestService, serviceLimit) << "the window waited out the stall";
    EXPECT_FALSE(rig.transmitter.IsOpen());

    const FailureCause cause = rig.transmitter.Cause();
    EXPECT_EQ(cause.step, TransferStep::write);
    EXPECT_EQ(cause.result, FakeWinmm::error);
    // Counts just the pieces reported done, 32 + 64 + 64 = 160 bytes. The wire below has 224,
    // because the stalled piece went out without a good report.
    EXPECT_EQ(cause.delivered, 32u + 2 * 64) << "the pieces reported done";
    EXPECT_EQ(cause.detail.port.stack, "Windows MIDI Services");
    EXPECT_TRUE(cause.detail.note.starts_with("sent through Windows MIDI Services"))
        << cause.detail.note;
    EXPECT_EQ(driver.resets, 0u) << "no reset messages into the unit";
    // Pieces 0 to 3: the stalled one is the last, and no later piece follows the failure.
    EXPECT_EQ(driver.pieces.size(), 4u) << "no piece twice";
    EXPECT_EQ(driver.wire, part(image, 0, 32 + 3 * 64)) << "the stalled piece reached the wire";
    EXPECT_TRUE(driver.closed);
}

// Cancel while a piece is inside midiOutLongMsg: it is let finish, or given up after the bound.
struct CancelCase {
    const char* name;
    // The index of the piece that stalls, from 0; none lets every piece finish.
    std::optional<std::size_t> stalledPiece;
    std::size_t wireBytes;
    std::uint32_t longestMs;  // Cancel returns within this much virtual time
};

void PrintTo(const CancelCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class MidiServicesCancel : public testing::TestWithParam<CancelCase> {};

// Close comes while the first piece is inside the driver's call. It may wait for that piece but
// only up to the bound, must not let a second one start, and has to leave the device closed either
// way.
TEST_P(MidiServicesCancel, EndsInBoundedTimeAndClosesThePort)
{
    const Watchdog watchdog(30s, "cancel inside midiOutLongMsg");
    FakeWinmm driver({"Unit"}, FakeWinmm::MidiServices{.stalledPiece = GetParam().stalledPiece});
    WinmmRig rig(driver);
    const std::vector<std::uint8_t> image = testImage();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    // Lets the first piece get into the call before Close. A cancel that came earlier could find
    // no piece there.
    driver.settle();
    ASSERT_EQ(driver.pieces.size(), 1u);
    const std::uint64_t cancelled = driver.milliseconds();
    rig.transmitter.Close();
    EXPECT_LE(driver.milliseconds() - cancelled, GetParam().longestMs);
    EXPECT_FALSE(rig.transmitter.IsOpen());
    EXPECT_EQ(driver.wire.size(), GetParam().wireBytes);
    EXPECT_EQ(driver.pieces.size(), 1u);
    EXPECT_TRUE(driver.closed);
}

// A piece that finishes needs its wire time and a small margin, 21 ms at most; a stalled one is
// given up within 1,600 ms. The 32 bytes are on the wire in both cases, since a stalled piece
// still sends its bytes.
INSTANTIATE_TEST_SUITE_P(InsideTheCall, MidiServicesCancel,
                         testing::Values(CancelCase{"pieceFinishes", std::nullopt, 32, 21},
                                         CancelCase{"pieceStalls", 0, 32, 1'600}),
                         caseName<CancelCase>);

// Cancel under a driver that would not hand its chunk back leaves the device open in WinMM.
struct HeldCase {
    const char* name;
    // None means that the driver does not let go at all.
    std::optional<std::uint64_t> letGoAt;  // ms on the driver's clock
    bool opensAgain;
};

void PrintTo(const HeldCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class FailedClose : public testing::TestWithParam<HeldCase> {};

// The first Close fails and leaves WinMM with the handle. The second Start has to try that close
// again before it opens the device: if the driver has let go by then, the port opens; if not,
// Start throws and Cause tells who holds the port.
TEST_P(FailedClose, IsTriedAgainAtTheNextUpdateOrSaidToHoldThePort)
{
    const Watchdog watchdog(30s, "a close WinMM refused");
    // Neither time nor a reset gives the chunk back with this driver, so letGoAt alone decides
    // between the cases.
    FakeWinmm& driver = keptFakeWinmm(FakeWinmm::Driver{
        .doneAfter = std::nullopt, .resetHandsBack = false, .letGoAt = GetParam().letGoAt});
    // Passed as not owned, so the transmitter does not free it. It has to stay valid after Close,
    // because the driver may still hold a chunk that points into it; declared before the rig, it
    // is also destroyed after it.
    std::vector<std::uint8_t> image = testImage();  // outlives the transfers
    WinmmRig rig(driver);
    rig.transmitter.Start(0, image.data(), imageSize, false, firstChunkSize);
    rig.transmitter.Close();
    ASSERT_FALSE(driver.closed) << "WinMM refused the close";
    // Carries the clock past the letGoAt of the first case, so that the second Start finds the
    // chunk released there and still held in the other case.
    driver.advance(2'000);

    try {
        rig.transmitter.Start(0, image.data(), imageSize, false, firstChunkSize);
        EXPECT_TRUE(GetParam().opensAgain);
        // One release and not two: the second transfer has just begun, and its own header is still
        // in use.
        EXPECT_EQ(driver.releases, 1u) << "the first transfer's header, once WinMM let go";
    } catch (const SYXTransmitter::Except& failed) {
        EXPECT_FALSE(GetParam().opensAgain);
        EXPECT_STREQ(failed.message, "Failed to open MIDI output");
        // The cause can be read after Start has thrown. WinMM answers the new open with its
        // allocated error because the old handle was not closed.
        const FailureCause cause = rig.transmitter.Cause();
        EXPECT_EQ(cause.step, TransferStep::open);
        EXPECT_EQ(cause.result, FakeWinmm::allocated);
        EXPECT_TRUE(cause.detail.note.starts_with("WinMM still holds this program's handle"))
            << cause.detail.note;
    }
}

// One case lets go between the failed close and the second Start, the other not at all, which are
// the two outcomes the test tells apart.
INSTANTIATE_TEST_SUITE_P(Handle, FailedClose,
                         testing::Values(HeldCase{"letGoBeforeTheNextUpdate", 7'000 + 1'800, true},
                                         HeldCase{"neverLetGo", std::nullopt, false}),
                         caseName<HeldCase>);

// Windows MIDI Services serve WinMM where their service runs, unless UseLegacyMidi is 1.
struct ServedCase {
    const char* name;
    bool running;
    // The value of UseLegacyMidi; none where it is not set, which counts the same as 0.
    std::optional<std::uint32_t> legacyMidi;
    bool served;
};

void PrintTo(const ServedCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class Served : public testing::TestWithParam<ServedCase> {};

// Checks the decision first and then what a failure's detail makes of it: the stack's name, and a
// note that is there for Windows MIDI Services and empty for the legacy stack.
TEST_P(Served, ByMidiServicesOnlyWhereTheServiceRunsAndLegacyIsNotSet)
{
    FakeWinmm driver({"Unit"});
    driver.serviceRunning = GetParam().running;
    driver.legacyMidi = GetParam().legacyMidi;
    EXPECT_EQ(midi::servedByMidiServices(driver), GetParam().served);
    const midi::PortDetail failed =
        midi::winmmDetail(driver, 0, FakeWinmm::error, GetParam().served, false);
    EXPECT_EQ(failed.port.stack, GetParam().served ? "Windows MIDI Services" : "legacy");
    EXPECT_EQ(failed.note.empty(), !GetParam().served) << "what to do on that stack";
    EXPECT_TRUE(midi::winmmDetail(driver, 0, midi::success, true, true).note.empty())
        << "nothing to say while nothing failed";
}

// With the service running, none and 0 both leave it in charge, and 1 turns it off. With the
// service stopped the setting makes no difference.
INSTANTIATE_TEST_SUITE_P(Setting, Served,
                         testing::Values(ServedCase{"serviceRunning", true, std::nullopt, true},
                                         ServedCase{"legacyOff", true, 0, true},
                                         ServedCase{"legacyOn", true, 1, false},
                                         ServedCase{"serviceStopped", false, std::nullopt, false},
                                         ServedCase{"serviceStoppedLegacyOn", false, 1, false}),
                         caseName<ServedCase>);

}  // namespace
