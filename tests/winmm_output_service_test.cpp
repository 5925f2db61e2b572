// The WinMM backend against the MIDI service it runs on. Without a device (wine on a machine
// with no ALSA sequencer lists none) only the refusals can be checked; the port's own steps
// run where the service offers a hardware port.
#include "platform/midi/winmm/winmm_output_service.h"
#include "support/heap_in_use.h"
#include "support/notice_queue.h"
#include "support/output_reports.h"
#include "support/transfer_driver.h"
#include "support/transfer_image.h"
#include "support/watchdog.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using midi::BufferHeader;
using midi::OutputMessage;
using namespace std::chrono_literals;

// Gives the first index whose capabilities can be read and name a hardware port. The mapper and
// devices that refuse the query are passed over; without a match the result is empty, and the
// caller has to check for that.
std::optional<std::uint32_t> firstHardwarePort(midi::OutputService& outputs)
{
    const std::uint32_t count = outputs.deviceCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        midi::DeviceCaps caps;
        if (outputs.deviceCaps(index, caps) == midi::success &&
            caps.technology == midi::Technology::hardwarePort)
            return index;
    }
    return std::nullopt;
}

// Needs no device: with an empty list the first index tried is 0, and it has to be refused like
// the others.
TEST(WinmmOutputService, RefusesEveryIndexPastTheLastDevice)
{
    midi::WinmmOutputService outputs{midi::systemWinmmCalls()};
    const std::uint32_t count = outputs.deviceCount();
    OutputReports reports;
    // The first index past the end, the one after it, and the largest. The last is also the number
    // WinMM itself uses for the mapper, so it must not slip through to the system as a device id.
    for (const std::uint32_t index : {count, count + 1, 0xFFFF'FFFFu}) {
        SCOPED_TRACE(index);
        midi::DeviceCaps caps;
        EXPECT_EQ(outputs.deviceCaps(index, caps), midi::errorBadDevice);
        std::unique_ptr<midi::OutputPort> port;
        EXPECT_EQ(outputs.open(index, &OutputReports::callback, &reports, port),
                  midi::errorBadDevice);
        EXPECT_EQ(port, nullptr);
    }
    // A refused open does not call back at all, not even to say opened.
    EXPECT_TRUE(reports.all().empty());
}

TEST(WinmmOutputService, ListsTheDevicesThenTheMapper)
{
    midi::WinmmOutputService outputs{midi::systemWinmmCalls()};
    const std::uint32_t count = outputs.deviceCount();
    // With an empty list the loop below would check nothing and the test would still pass, so it
    // is skipped openly.
    if (count == 0)
        GTEST_SKIP() << "the MIDI service lists no device, so no mapper either";
    for (std::uint32_t index = 0; index < count; ++index) {
        SCOPED_TRACE(index);
        midi::DeviceCaps caps;
        ASSERT_EQ(outputs.deviceCaps(index, caps), midi::success);
        EXPECT_FALSE(caps.name.empty());
        // Compares two truths, so it fails for a missing mapper at the end as well as for a mapper
        // anywhere else.
        EXPECT_EQ(caps.technology == midi::Technology::mapper, index == count - 1);
    }
}

// Start throws when the open fails, but it has taken the image over by then and must still free
// it. The exception is all the caller gets: no notice is posted as well.
TEST(WinmmOutputService, TransmitterFailsToOpenAMissingDeviceAndReleasesTheImage)
{
    midi::WinmmOutputService outputs{midi::systemWinmmCalls()};
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs);
    transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    // Large enough that its release shows in the heap.
    const std::vector<std::uint8_t> image = readTransferImage();
    // Taken before the copy is made. A leaked copy would add the full image size, so anything
    // under half of it means that the copy was freed.
    const std::size_t heapBefore = heapInUse();
    try {
        transmitter.Start(outputs.deviceCount(), mallocCopy(image.data(), image.size()),
                          static_cast<std::uint32_t>(image.size()), true, firstChunkSize);
        FAIL() << "Start worked";
    } catch (const SYXTransmitter::Except& failed) {
        EXPECT_STREQ(failed.message, "Failed to open MIDI output");
    }
    EXPECT_LT(heapInUse(), heapBefore + image.size() / 2) << "the owned image is released";
    EXPECT_FALSE(transmitter.IsOpen());
    EXPECT_EQ(notices.postedCount(), 0u);
}

// Opens the first hardware port before each test and collects what the port reports. Tests that
// work through a transmitter drop this port first, because the transmitter opens the device
// itself.
class WinmmPort : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test's body from running, so the tests can use
    // device and port without checking them again.
    void SetUp() override
    {
        device = firstHardwarePort(outputs);
        if (!device)
            GTEST_SKIP() << "the MIDI service offers no hardware port";
        ASSERT_EQ(outputs.open(*device, &OutputReports::callback, &reports, port), midi::success);
        ASSERT_NE(port, nullptr);
    }

    midi::WinmmOutputService outputs{midi::systemWinmmCalls()};
    std::optional<std::uint32_t> device;
    OutputReports reports;
    // Declared last and so destroyed first, while the reports its callback writes to and the
    // service it came from still exist.
    std::unique_ptr<midi::OutputPort> port;
};

// Follows one header through its life and watches its flags: prepared, then prepared and done,
// then done alone. The reports are compared at the end, after close, so that a late or extra one
// would show.
TEST_F(WinmmPort, ReportsOpenDoneAndCloseInOrderWithTheHeadersFlags)
{
    const Watchdog watchdog(30s, "WinMM port steps");
    const std::array<std::uint8_t, 5> bytes{0xF0, 0x7D, 0x10, 0x20, 0x30};  // a cut SysEx
    BufferHeader header;
    header.data = bytes.data();
    header.length = bytes.size();

    // Sent before it is prepared, and refused. The log of three reports below shows that the
    // refusal left no trace.
    EXPECT_EQ(port->longMessage(header), midi::errorUnprepared);
    ASSERT_EQ(port->prepareHeader(header), midi::success);
    EXPECT_EQ(header.flags.load(), midi::headerPrepared);
    ASSERT_EQ(port->longMessage(header), midi::success);
    // The report comes after longMessage has returned, so the done flag is read only once the
    // report is there.
    ASSERT_TRUE(reports.waitFor(OutputMessage::done));
    EXPECT_EQ(header.flags.load(), midi::headerPrepared | midi::headerDone);
    ASSERT_EQ(port->unprepareHeader(header), midi::success);
    // Unpreparing takes away the prepared flag and leaves done as it was.
    EXPECT_EQ(header.flags.load(), midi::headerDone);
    EXPECT_EQ(port->reset(), midi::success) << "nothing queued";
    ASSERT_EQ(port->close(), midi::success);

    const std::vector<OutputReports::Report> log = reports.all();
    // The first of the three is from the open in SetUp.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].message, OutputMessage::opened);
    EXPECT_EQ(log[1].message, OutputMessage::done);
    EXPECT_EQ(log[1].header, &header);
    // The report keeps the flags as they were when it was made; the header itself has lost its
    // prepared flag since.
    EXPECT_EQ(log[1].flags, midi::headerPrepared | midi::headerDone) << "done, out of the queue";
    EXPECT_EQ(log[2].message, OutputMessage::closed);

    // After close each call gets the invalid handle result, a second close included.
    EXPECT_EQ(port->prepareHeader(header), midi::errorInvalidHandle);
    EXPECT_EQ(port->close(), midi::errorInvalidHandle);
    EXPECT_EQ(reports.all().size(), 3u) << "nothing is reported after close";
}

// Prepares two headers and sends just the second, to show that a report leads back to the header
// that was sent.
TEST_F(WinmmPort, EachHeaderIsReportedAsItself)
{
    const Watchdog watchdog(30s, "WinMM port with two headers");
    const std::array<std::uint8_t, 4> bytes{0xF0, 0x7D, 0x01, 0xF7};
    // Both headers point to the same bytes, so nothing but the header's own address tells them
    // apart in a report.
    std::array<BufferHeader, 2> headers;
    for (BufferHeader& header : headers) {
        header.data = bytes.data();
        header.length = bytes.size();
        ASSERT_EQ(port->prepareHeader(header), midi::success);
    }
    // The second goes first: its report must name it, not the header prepared first.
    ASSERT_EQ(port->longMessage(headers[1]), midi::success);
    ASSERT_TRUE(reports.waitFor(OutputMessage::done));
    EXPECT_TRUE(headers[1].has(midi::headerDone));
    EXPECT_FALSE(headers[0].has(midi::headerDone));
    const std::vector<OutputReports::Report> log = reports.all();
    // The report of the open and one done; the header that was not sent adds none.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].header, &headers[1]);
    // A header that was prepared but not sent has to be unprepared as well before the port closes.
    for (BufferHeader& header : headers)
        EXPECT_EQ(port->unprepareHeader(header), midi::success);
    EXPECT_EQ(port->close(), midi::success);
}

// Starts and cancels twice on the same device. Nothing is driven between Start and Close, so Close
// comes as soon after the hand-over as it can.
TEST_F(WinmmPort, CancelRightAfterStartClosesTheDeviceForTheNextUpdate)
{
    const Watchdog watchdog(30s, "cancel through WinMM");
    port.reset();  // the transmitter opens the device itself
    std::vector<std::uint8_t> image = readTransferImage();
    image.resize(1000);
    SYXTransmitter transmitter(outputs);
    // The second round is the proof: if the first Close had left the device open, opening it again
    // could fail and Start would throw.
    for (int update = 0; update < 2; ++update) {
        SCOPED_TRACE(update);
        transmitter.Start(*device, image.data(), static_cast<std::uint32_t>(image.size()), false,
                          firstChunkSize);
        // Measured in real time, since a real device and the system's own service are at work
        // here.
        const auto cancelled = std::chrono::steady_clock::now();
        transmitter.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 2s);
        EXPECT_FALSE(transmitter.IsOpen());
    }
}

// Sends a short image through the real service and holds the time it took against the pacing. The
// time is checked from below, because a busy machine may well be slower; the upper end is just the
// limit given to the run.
TEST_F(WinmmPort, TransmitterSendsAnImageNoFasterThanThePacing)
{
    const Watchdog watchdog(60s, "transfer through WinMM");
    port.reset();  // the transmitter opens the device itself
    std::vector<std::uint8_t> image = readTransferImage();
    image.resize(1000);  // 32 bytes, 15 chunks of 64, one of 8: about 0.9 s
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs);
    transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    TransferDriver driver(transmitter, notices, platform::systemClock());

    // Taken before Start, so the span includes opening the device. The bound comes to 511 + 345 +
    // 3 = 859 ms, compared as 859,000 us.
    const std::uint64_t started = platform::systemClock().microseconds();
    transmitter.Start(*device, image.data(), static_cast<std::uint32_t>(image.size()), false,
                      firstChunkSize);
    // Five seconds against an expected 0.9 s leave room for a slow machine and still end the run
    // well before the watchdog.
    const TransferDriver::Run run = driver.runReal(5s);
    ASSERT_EQ(run.end, TransferDriver::End::success);
    EXPECT_STREQ(run.outcome.message, "Closing MIDI device.");
    // 11 + 500 ms, 15 x 23 ms, then 3 ms for the last 8 bytes.
    EXPECT_GE(run.endMicroseconds - started, (511 + 15 * 23 + 3) * 1000u);
    transmitter.Close();
    EXPECT_FALSE(transmitter.IsOpen());
}

}  // namespace
