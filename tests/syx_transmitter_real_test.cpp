// SYXTransmitter for real: the port's own thread, the steady clock, a wire that takes its time.
// This is the run that ThreadSanitizer watches.
#include "transmit/syx_transmitter.h"

#include "platform/clock.h"
#include "support/notice_queue.h"
#include "support/simulated_output.h"
#include "support/transfer_driver.h"
#include "support/transfer_image.h"
#include "support/watchdog.h"
#include "transmit/transfer_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using midi::SimulatedOutputService;
using End = TransferDriver::End;
using namespace std::chrono_literals;

constexpr std::uint32_t smallImage = 1'830;  // 32 + 28 x 64 + 6: about 1.2 s of pacing

struct RealRig {
    RealRig()
        : outputs({{"Unit", midi::Technology::hardwarePort, false}}, platform::systemClock(), true),
          transmitter(outputs),
          driver(transmitter, notices, platform::systemClock())
    {
        transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    }

    SimulatedOutputService outputs;
    NoticeQueue notices;
    SYXTransmitter transmitter;
    TransferDriver driver;
};

TEST(SYXTransmitterForReal, DeliversASmallImageVerbatimAtItsPace)
{
    const Watchdog watchdog(30s, "real transfer");
    const std::vector<std::uint8_t> image = readTransferImage();
    RealRig rig;

    rig.transmitter.Start(0, mallocCopy(image.data(), smallImage), smallImage, true,
                          firstChunkSize);
    const TransferDriver::Run run = rig.driver.runReal(5s);
    ASSERT_EQ(run.end, End::success);
    rig.transmitter.Close();

    const auto chunks = rig.outputs.queued();
    ASSERT_EQ(chunks.size(), 30U);
    EXPECT_EQ(chunks.front().length, 32U);
    EXPECT_EQ(chunks.back().length, 6U);
    // The port records a chunk a moment after the transmitter read the clock for it, so a gap
    // between two records may look one clock tick short; it is never shorter than that.
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        const auto gap = static_cast<std::int32_t>(chunks[k].microseconds / 1000 -
                                                   chunks[k - 1].microseconds / 1000);
        EXPECT_GE(gap, SYXTransmitter::ChunkTime(chunks[k - 1].length) +
                           (k == 1 ? SYXTransmitter::firstChunkPause : 0) - 1)
            << "chunk " << k;
    }

    const auto received = rig.outputs.received();
    ASSERT_EQ(received.size(), smallImage);
    for (std::size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i].value, image[i]) << "byte " << i;
}

TEST(SYXTransmitterForReal, CancelWhileAChunkIsOnTheWire)
{
    const Watchdog watchdog(30s, "real cancel");
    const std::vector<std::uint8_t> image = readTransferImage();
    RealRig rig;
    for (int attempt = 0; attempt < 20; ++attempt) {
        rig.transmitter.Start(0, mallocCopy(image.data(), smallImage), smallImage, true,
                              firstChunkSize);
        std::this_thread::sleep_for(std::chrono::microseconds(500 * attempt));
        rig.transmitter.Close();
        ASSERT_FALSE(rig.outputs.portOpen());
    }
    const std::size_t posted = rig.notices.postedCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.notices.postedCount(), posted) << "a notice after Close returned";
    EXPECT_EQ(rig.outputs.opens(), 20U);
}

}  // namespace
