// The WinMM backend's logic against a stand-in driver, in virtual time: what Cancel puts on the
// wire, teardown under a driver that will not let go, an unplugged device, and which device
// an index from the port list opens.
#include "platform/midi/winmm/winmm_output_port.h"
#include "platform/midi/winmm/winmm_output_service.h"
#include "support/case_name.h"
#include "support/fake_winmm.h"
#include "support/heap_in_use.h"
#include "support/malloc_copy.h"
#include "support/notice_queue.h"
#include "support/output_reports.h"
#include "support/watchdog.h"
#include "support/winmm_rig.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Driver = FakeWinmm::Driver;

// Large on purpose for the heap checks below: a kept or freed image of 64 KiB stands out against
// the small allocations around it.
constexpr std::uint32_t imageSize = 64 * 1024;
// A limit in virtual milliseconds for drive and advance. Real time is bounded separately, by each
// test's Watchdog.
constexpr std::uint32_t anHour = 3'600'000;

using Outcome = WinmmRig::Outcome;
using Rig = WinmmRig;

// The bytes count from 0 to 126 and start again. The period of 127 does not fit the 64-byte
// chunks, so neighbouring chunks differ and one that is lost, doubled or swapped with the next
// shows on the wire. Every value is below 0x80, as MIDI data bytes must be.
std::vector<std::uint8_t> testImage()
{
    std::vector<std::uint8_t> image(imageSize);
    for (std::uint32_t k = 0; k < imageSize; ++k)
        image[k] = static_cast<std::uint8_t>(k % 127);
    return image;
}

// Runs one transfer from Start to Close over a driver with default behaviour, then compares
// everything the driver received with the image.
TEST(WinmmBackend, WholeImageArrivesVerbatimAndThePortClosesCleanly)
{
    const Watchdog watchdog(30s, "whole transfer");
    FakeWinmm driver({"Unit"}, Driver{});
    Rig rig(driver);
    const std::vector<std::uint8_t> image = testImage();
    // The transmitter gets a malloc copy that it owns and frees (the true argument), while the
    // test keeps its own vector to compare with the wire.
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    ASSERT_EQ(rig.drive(anHour), Outcome::success);
    rig.transmitter.Close();
    EXPECT_EQ(driver.wire, image);
    // A reset would put note-offs and controller messages on the wire, so a transfer that
    // succeeded must close without one.
    EXPECT_EQ(driver.resets, 0u);
    EXPECT_TRUE(driver.closed);
    EXPECT_EQ(driver.releases, 1u) << "one header for the whole transfer";
}

// Cancel with the first chunk (32 bytes, 10.24 ms on the wire) still queued.
struct CancelCase {
    const char* name;
    // The three values are, in order, the milliseconds until a chunk is done (none: not by
    // itself), whether a reset hands the chunk back, and the time on the driver's clock at which
    // it is let go.
    Driver driver;
    unsigned resets;          // midiOutReset calls: note-offs and controller resets on the wire
    std::size_t wireBytes;    // bytes sent whole
    bool closed;              // the device closed, its headers freed
    bool imageKept;           // the driver may still read the chunk: the image is not freed
    std::uint32_t longestMs;  // Cancel returns within this much virtual time
};

// GoogleTest finds this overload by the parameter's type and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const CancelCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class Cancel : public testing::TestWithParam<CancelCase> {};

// Start queues the first chunk and Close follows at once, with no drive between them, so Close has
// to deal with a chunk the driver still holds. Each case gives the driver another way of returning
// it, or none.
TEST_P(Cancel, LeavesTheWireAndTheDriversMemoryAsItMust)
{
    const Watchdog watchdog(30s, "cancel");
    const CancelCase& tested = GetParam();
    FakeWinmm& driver = keptFakeWinmm(tested.driver);
    Rig rig(driver);
    const std::vector<std::uint8_t> image = testImage();
    // Measured before the transmitter's copy is made, so that the copy is what makes the
    // difference. A kept image leaves at least 65,536 bytes more in use; a freed one must leave
    // less than 32,768 more, which allows for small allocations elsewhere.
    const std::size_t heapBefore = heapInUse();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    // Without a queued chunk, Close would have nothing to wait for and the case would prove
    // nothing.
    ASSERT_TRUE(driver.holdsAny());

    const std::uint64_t cancelled = driver.milliseconds();
    rig.transmitter.Close();
    EXPECT_LE(driver.milliseconds() - cancelled, tested.longestMs);
    EXPECT_FALSE(rig.transmitter.IsOpen());
    EXPECT_EQ(driver.resets, tested.resets);
    EXPECT_EQ(driver.wire.size(), tested.wireBytes);
    EXPECT_EQ(driver.closed, tested.closed);
    // The transfer uses one header. It is released when the device closes, and not at all while
    // WinMM still holds it.
    EXPECT_EQ(driver.releases, tested.closed ? 1u : 0u);
    if (tested.imageKept)
        EXPECT_GE(heapInUse(), heapBefore + imageSize);
    else
        EXPECT_LT(heapInUse(), heapBefore + imageSize / 2);

    // A driver that lets go late reports into a port given up on: nothing reaches the owner.
    const std::size_t posted = rig.notices.postedCount();
    // An hour is beyond the latest letGoAt in the table, 17,000 ms, so a late report has had its
    // chance to arrive before the count is compared.
    driver.advance(anHour);
    EXPECT_EQ(rig.notices.postedCount(), posted);
}

// Each case takes the wait one step further: the chunk ends by itself, then by reset, then during
// the retried close, then not at all. The third value of Driver, such as 7'000 + 800, is a point
// on the driver's clock and not a delay. The last two cases share the bound of 1,600 ms, because
// Close must end by then whether or not WinMM gives in.
INSTANTIATE_TEST_SUITE_P(
    QueuedChunk, Cancel,
    testing::Values(
        // Let finish: no reset messages into a unit in download mode.
        CancelCase{"finishesInItsWireTime", Driver{10, true, {}}, 0, 32, true, false, 21},
        // Its report does not come within 11 + 10 ms: reset, which hands it back.
        CancelCase{"handedBackByReset", Driver{{}, true, {}}, 1, 0, true, false, 30},
        // WinMM lets go during close's retries (MIDIERR_STILLPLAYING until then).
        CancelCase{"letGoDuringClose", Driver{{}, false, 7'000 + 800}, 1, 0, true, false, 1'600},
        // Never: the handle, the headers and the image are kept, Cancel still ends.
        CancelCase{"neverLetGo", Driver{{}, false, 7'000 + 10'000}, 1, 0, false, true, 1'600}),
    caseName<CancelCase>);

// Works on the port directly, without a transmitter. The driver has no completion time, does not
// hand back on reset and has no time for letting go, so the header stays queued throughout and
// every step meets that state.
TEST(WinmmBackend, AHeaderWinMMStillHoldsIsNeitherPreparedAgainNorUnprepared)
{
    FakeWinmm& driver = keptFakeWinmm(Driver{{}, false, {}});
    midi::WinmmHeldDevices held;
    std::unique_ptr<midi::OutputPort> port;
    ASSERT_EQ(
        midi::WinmmOutputPort::open(
            driver, held, 0, [](midi::OutputMessage, void*, midi::BufferHeader*) {}, nullptr, port),
        midi::success);
    const std::uint8_t bytes[4] = {0xF0, 0x7D, 0x01, 0xF7};
    midi::BufferHeader header;
    header.data = bytes;
    header.length = sizeof bytes;
    ASSERT_EQ(port->prepareHeader(header), midi::success);
    ASSERT_EQ(port->longMessage(header), midi::success);

    // Reset reports the failure and still marks the header done. An owner that waits for the done
    // flag can therefore go on to close, while the result tells it that the memory is still in
    // use.
    EXPECT_EQ(port->reset(), midi::errorStillPlaying) << "the driver never handed it back";
    EXPECT_TRUE(header.has(midi::headerDone)) << "taken as done, so that the owner can close";
    // Ours shows it done now; WinMM's own flag still shows it queued.
    EXPECT_EQ(port->prepareHeader(header), midi::errorStillPlaying);
    // Unpreparing goes by WinMM's flag and not by the port's own done flag; releases stays 0
    // below, which shows that no header was taken from under the driver.
    EXPECT_EQ(port->unprepareHeader(header), midi::errorStillPlaying);
    // This close fails but gives the port up all the same, which is why the second close finds an
    // invalid handle and not a header that is still playing.
    EXPECT_EQ(port->close(), midi::errorStillPlaying);
    EXPECT_EQ(driver.releases, 0u);
    EXPECT_EQ(port->close(), midi::errorInvalidHandle) << "given up, not open any more";
}

// An unplugged device answers every call with one of WinMM's two device-gone codes.
struct GoneCase {
    const char* name;
    // The code passed to unplug. Whichever of the two it is, the port must turn it into
    // errorDeviceGone.
    midi::Result code;
};

void PrintTo(const GoneCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class DeviceGone : public testing::TestWithParam<GoneCase> {};

// The device goes away while no chunk is queued. The next chunk meets the dead device, and the
// transfer has to fail, close the port and free the image without a call to Close.
TEST_P(DeviceGone, MidTransferFailsTheTransferAsOnALSA)
{
    const Watchdog watchdog(30s, "device gone between chunks");
    FakeWinmm& driver = keptFakeWinmm(Driver{});
    Rig rig(driver);
    const std::vector<std::uint8_t> image = testImage();
    const std::size_t heapBefore = heapInUse();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    // At 23 ms for each 64-byte chunk the 64 KiB image needs more than 20 s, so after 1,000 ms the
    // transfer is surely still running.
    ASSERT_EQ(rig.drive(1'000), Outcome::running);
    driver.unplug(GetParam().code);
    EXPECT_EQ(rig.drive(1'000), Outcome::failure);
    EXPECT_EQ(rig.failure, "Failed to transmit MIDI data");
    EXPECT_FALSE(rig.transmitter.IsOpen());
    EXPECT_LT(heapInUse(), heapBefore + imageSize / 2) << "no chunk was queued: the image is freed";
}

// The device goes away under a queued chunk, so no report ends the wait and the transfer does not
// fail by itself. Close has to end it within its bound, although the device now answers with
// errors.
TEST_P(DeviceGone, WithAChunkQueuedCancelStillEnds)
{
    const Watchdog watchdog(30s, "device gone under a queued chunk");
    FakeWinmm& driver = keptFakeWinmm(Driver{5, true, {}});
    Rig rig(driver);
    const std::vector<std::uint8_t> image = testImage();
    rig.transmitter.Start(0, mallocCopy(image.data(), image.size()), imageSize, true,
                          firstChunkSize);
    // Unplugged before drive moves the time on: the chunk would be done after 5 ms, so it is still
    // queued here.
    driver.unplug(GetParam().code);
    EXPECT_EQ(rig.drive(1'000), Outcome::running) << "no report, no notice: the user cancels";
    const std::uint64_t cancelled = driver.milliseconds();
    rig.transmitter.Close();
    EXPECT_LE(driver.milliseconds() - cancelled, 1'600u);
    EXPECT_FALSE(rig.transmitter.IsOpen());
}

// Takes one port through the loss of its device, call by call, then asks a new service to open the
// same index. The failures have to agree, and the details have to go on naming the port.
TEST_P(DeviceGone, EveryPortCallGivesErrorDeviceGone)
{
    FakeWinmm& driver = keptFakeWinmm(Driver{});
    midi::WinmmHeldDevices held;
    OutputReports reports;
    std::unique_ptr<midi::OutputPort> port;
    ASSERT_EQ(
        midi::WinmmOutputPort::open(driver, held, 0, &OutputReports::callback, &reports, port),
        midi::success);
    const std::uint8_t bytes[1] = {0xF0};
    midi::BufferHeader header;
    header.data = bytes;
    header.length = 1;
    // Prepared while the device is still there; afterwards prepareHeader fails, and the send below
    // needs a prepared header.
    ASSERT_EQ(port->prepareHeader(header), midi::success);
    driver.unplug(GetParam().code);
    // The port's thread finds the device gone: the chunk comes back, its failure with it.
    ASSERT_EQ(port->longMessage(header), midi::success);
    // The send only hands the chunk to the port's thread, so the report is counted after that
    // thread has had its turn.
    driver.settle();
    EXPECT_EQ(reports.count(midi::OutputMessage::done), 1u);
    EXPECT_EQ(port->unprepareHeader(header), midi::errorDeviceGone);
    EXPECT_EQ(port->longMessage(header), midi::errorDeviceGone) << "every later one fails too";
    EXPECT_EQ(port->prepareHeader(header), midi::errorDeviceGone);
    EXPECT_EQ(port->close(), midi::errorDeviceGone);
    // Asked after close on purpose: the port still has to be able to say which device it was.
    const midi::PortDetail gone = port->detail(midi::errorDeviceGone);
    EXPECT_EQ(gone.port.address, "device 0");
    EXPECT_EQ(gone.port.path, "WinMM");
    EXPECT_EQ(gone.error.text, "device gone");

    // The list still has both entries, the device and the mapper, though the device is gone; the
    // loss shows when it is opened.
    midi::WinmmOutputService outputs(driver);
    EXPECT_EQ(outputs.deviceCount(), 2u);
    std::unique_ptr<midi::OutputPort> again;
    EXPECT_EQ(outputs.open(
                  0, [](midi::OutputMessage, void*, midi::BufferHeader*) {}, nullptr, again),
              midi::errorDeviceGone);
    EXPECT_EQ(outputs.openDetail(0, midi::errorDeviceGone).port.name, "Unit");
}

// Both codes run through all three DeviceGone tests, six runs in all.
INSTANTIATE_TEST_SUITE_P(Codes, DeviceGone,
                         testing::Values(GoneCase{"noDriver", midi::winmmNoDriver},
                                         GoneCase{"noDevice", midi::winmmNoDevice}),
                         caseName<GoneCase>);

// A result of WinMM's own is told in its own words (midiOutGetErrorText).
TEST(WinmmBackend, AFailureIsToldInWinMMsOwnWords)
{
    FakeWinmm driver({"A", "Unit"});
    midi::WinmmOutputService outputs(driver);
    // Two devices and the mapper after them, so index 1 is the device named Unit and index 2 the
    // mapper.
    ASSERT_EQ(outputs.deviceCount(), 3u);
    std::unique_ptr<midi::OutputPort> port;
    ASSERT_EQ(outputs.open(
                  1, [](midi::OutputMessage, void*, midi::BufferHeader*) {}, nullptr, port),
              midi::success);
    // The portable result is turned back into WinMM's number, here 11, and the text is then asked
    // for by that number. No call has to have failed first.
    const midi::PortDetail queued = port->detail(midi::errorInvalidParameter);
    EXPECT_EQ(queued.port.address, "device 1");
    EXPECT_EQ(queued.error.code, 11);
    EXPECT_EQ(queued.error.text, "driver error 11");
    EXPECT_EQ(port->close(), midi::success);

    // This index was not opened here. The service describes it from the index alone, and
    // errorAllocated becomes WinMM's 4.
    const midi::PortDetail opened = outputs.openDetail(2, midi::errorAllocated);
    EXPECT_EQ(opened.port.name, "Mapper");
    EXPECT_EQ(opened.port.address, "MIDI mapper");
    EXPECT_EQ(opened.error.text, "driver error 4");
}

// Devices plugged in or out between the listing and Update renumber WinMM's devices.
struct OpenCase {
    const char* name;
    std::vector<std::string> listed;
    // An index into listed. The value listed.size() picks the mapper, which comes after the last
    // device.
    std::uint32_t picked;
    std::vector<std::string> now;
    std::optional<std::uint32_t> opened;  // WinMM's device id; none: errorDeviceGone
};

void PrintTo(const OpenCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class OpenListed : public testing::TestWithParam<OpenCase> {};

// Asks for the devices, renumbers them and then starts with the old index. The name decides which
// device is opened; where the name no longer settles it, Start has to throw and leave every device
// closed.
TEST_P(OpenListed, OpensThePickedDeviceWhereverItIsNowOrNone)
{
    const OpenCase& tested = GetParam();
    FakeWinmm driver(tested.listed);
    midi::WinmmOutputService outputs(driver);
    // Counted before the rename, as the port list would be, so that the picked index belongs to
    // the old names.
    ASSERT_EQ(outputs.deviceCount(), tested.listed.size() + 1);
    driver.rename(tested.now);
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs, driver.clock);
    std::vector<std::uint8_t> image = testImage();
    // Both ways out check the case's expectation, so neither an unexpected open nor an unexpected
    // refusal can pass.
    try {
        transmitter.Start(tested.picked, image.data(), imageSize, false, firstChunkSize);
        ASSERT_TRUE(tested.opened.has_value()) << "opened device " << *driver.openedId;
        EXPECT_EQ(driver.openedId, tested.opened);
        transmitter.Close();
    } catch (const SYXTransmitter::Except& failed) {
        EXPECT_FALSE(tested.opened.has_value());
        EXPECT_STREQ(failed.message, "Failed to open MIDI output");
        EXPECT_FALSE(driver.openedId.has_value()) << "no device opened";
    }
}

// A device is found by its name and its place among devices of that name. Picked as 1 from A,
// Unit, it opens as 2 once B is plugged in before them. If the number of equal names has changed,
// from two to one or from one to two, there is no telling which was meant, and none is opened. The
// mapper is picked as 2 in a list of two and stays the mapper when the list shrinks.
INSTANTIATE_TEST_SUITE_P(
    Renumbered, OpenListed,
    testing::Values(
        OpenCase{"unchanged", {"A", "Unit"}, 1, {"A", "Unit"}, 1},
        OpenCase{"anotherPluggedInBefore", {"A", "Unit"}, 1, {"B", "A", "Unit"}, 2},
        OpenCase{"anotherUnpluggedBefore", {"A", "Unit"}, 1, {"Unit"}, 0},
        OpenCase{"unpluggedAndItsIndexTaken", {"A", "Unit"}, 1, {"A", "B"}, std::nullopt},
        OpenCase{"unplugged", {"Unit"}, 0, {}, std::nullopt},
        OpenCase{"secondOfTwoAlikeStaysSecond", {"Unit", "A", "Unit"}, 2, {"A", "Unit", "Unit"}, 2},
        OpenCase{"oneOfTwoAlikeUnplugged", {"Unit", "Unit"}, 0, {"Unit"}, std::nullopt},
        OpenCase{"aSecondAlikePluggedIn", {"Unit"}, 0, {"Unit", "Unit"}, std::nullopt},
        OpenCase{"theMapperStaysTheMapper", {"A", "Unit"}, 2, {"Unit"}, midi::winmmMapper}),
    caseName<OpenCase>);

}  // namespace
