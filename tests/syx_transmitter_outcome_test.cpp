// A last chunk whose write fails after it was queued ends the transfer with that failure, never
// with Success, however its completion and the owner's calls interleave.
#include "transmit/syx_transmitter.h"

#include "platform/midi/alsa/alsa_output_port.h"
#include "support/caller_thread_output.h"
#include "support/case_name.h"
#include "support/notice_queue.h"
#include "support/scripted_writer.h"
#include "support/virtual_clock.h"
#include "support/watchdog.h"
#include "transmit/transfer_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t someTime = 5'000'000;
// 32 bytes, then a last chunk of one byte, whose pacing window is 0 ms: the transfer may be
// declared complete in the very call that queues it.
constexpr std::uint32_t imageSize = 33;
constexpr std::uint64_t firstPacingWindow = 511'000;

enum class Outcome { success, failure, stalled };

void PrintTo(Outcome outcome, std::ostream* out)
{
    *out << (outcome == Outcome::success   ? "success"
             : outcome == Outcome::failure ? "failure"
                                           : "stalled");
}

// Services each notice as the window does, once the clock has moved past the pacing window.
Outcome serviceNotices(SYXTransmitter& transmitter, NoticeQueue& notices, VirtualClock& clock)
{
    while (notices.tryTake()) {
        const std::int32_t wait = transmitter.TimeToWait();
        if (wait > 0)
            clock.advanceBy(static_cast<std::uint64_t>(wait) * 1000);
        try {
            static_cast<void>(transmitter.Service());
        } catch (const SYXTransmitter::Success&) {
            return Outcome::success;
        } catch (const SYXTransmitter::Except& failed) {
            EXPECT_STREQ(failed.message, "Failed to transmit MIDI data");
            return Outcome::failure;
        }
    }
    return Outcome::stalled;
}

struct InstantCase {
    const char* name;
    std::optional<std::uint32_t> failWriteAt;
    Outcome outcome;
};

void PrintTo(const InstantCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class ChunkDoneBeforeItsQueueReturns : public testing::TestWithParam<InstantCase> {};

TEST_P(ChunkDoneBeforeItsQueueReturns, EndsWithTheOutcomeOfItsWrite)
{
    VirtualClock clock(someTime);
    CallerThreadOutput outputs(GetParam().failWriteAt);
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs, clock);
    transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    std::vector<std::uint8_t> image(imageSize, 0x55);

    transmitter.Start(0, image.data(), imageSize, false, firstChunkSize);
    EXPECT_EQ(serviceNotices(transmitter, notices, clock), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Writes, ChunkDoneBeforeItsQueueReturns,
                         testing::Values(InstantCase{"allWritten", std::nullopt, Outcome::success},
                                         InstantCase{"firstWriteFails", 0, Outcome::failure},
                                         InstantCase{"lastWriteFails", 1, Outcome::failure}),
                         caseName<InstantCase>);

// The last chunk is done before its queue returns, so its header is still held when Service
// reports: nothing is outstanding, yet the transfer is not complete until it is released.
TEST(SYXTransmitterOutcome, ServiceSays99UntilTheLastHeaderIsReleased)
{
    VirtualClock clock(someTime);
    CallerThreadOutput outputs(std::nullopt);
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs, clock);
    transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    std::vector<std::uint8_t> image(imageSize, 0x55);
    transmitter.Start(0, image.data(), imageSize, false, firstChunkSize);
    clock.advanceBy(firstPacingWindow);

    EXPECT_EQ(transmitter.Service(), 99) << "the last chunk queued and done, its header held";
    EXPECT_THROW(static_cast<void>(transmitter.Service()), SYXTransmitter::Success);
}

// Ports of the ALSA backend whose device is a scripted writer: the port's own thread, no kernel.
class ScriptedAlsaOutputs final : public midi::OutputService {
public:
    explicit ScriptedAlsaOutputs(std::vector<midi::Result> writeResults)
        : results(std::move(writeResults))
    {
    }

    std::uint32_t deviceCount() override { return 1; }

    midi::Result deviceCaps(std::uint32_t, midi::DeviceCaps&) override
    {
        return midi::errorGeneric;
    }

    midi::Result open(std::uint32_t, midi::OutputCallback callback, void* instance,
                      std::unique_ptr<midi::OutputPort>& port) override
    {
        auto script = std::make_shared<Script>();
        script->results = results;
        return midi::AlsaOutputPort::open(std::make_unique<ScriptedWriter>(script), {}, callback,
                                          instance, port);
    }

private:
    const std::vector<midi::Result> results;
};

// The last chunk's completion races the owner's calls on another thread: the owner calls
// Service as often as it can while that chunk is at the port. Bounded in count; it fails on a
// transmitter that reads its count of bytes in flight twice in one Service call.
TEST(SYXTransmitterOutcome, AFailedLastWriteOnThePortsThreadIsNeverTakenForSuccess)
{
    const Watchdog watchdog(60s, "last write races the owner");
    constexpr int runs = 2'000;
    VirtualClock clock(someTime);
    ScriptedAlsaOutputs outputs({midi::success, midi::errorDeviceGone});
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs, clock);
    transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    std::vector<std::uint8_t> image(imageSize, 0x55);

    int successes = 0;
    for (int run = 0; run < runs; ++run) {
        transmitter.Start(0, image.data(), imageSize, false, firstChunkSize);
        ASSERT_TRUE(notices.takeBefore(std::chrono::steady_clock::now() + 5s))
            << "first chunk done";
        clock.advanceBy(firstPacingWindow);
        for (bool ended = false; !ended;) {
            try {
                static_cast<void>(transmitter.Service());
            } catch (const SYXTransmitter::Success&) {
                ++successes;
                ended = true;
            } catch (const SYXTransmitter::Except&) {
                ended = true;
            }
        }
        transmitter.Close();
        while (notices.tryTake()) {
        }
    }
    EXPECT_EQ(successes, 0) << "of " << runs << " transfers whose last write failed";
}

}  // namespace
