// TransferPump, the window's handling of notices and Service results, against the real
// transmitter and the simulated port in virtual time, with the window's side recorded.
#include "transmit/transfer_pump.h"

#include "support/notice_queue.h"
#include "support/simulated_output.h"
#include "support/transfer_image.h"
#include "support/virtual_clock.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The window's side: what the pump showed, in order, and the one wake-up timer.
class RecordingWindow final : public TransferPump::Window {
public:
    explicit RecordingWindow(const VirtualClock& time) : clock(time) {}

    void SetWakeUp(std::int32_t milliseconds) override
    {
        wakeUpAt = clock.microseconds() + static_cast<std::uint64_t>(milliseconds) * 1000;
    }
    void ShowProgress(int) override { shown.emplace_back("progress"); }
    void ShowOutcome(const TransferOutcome& outcome) override
    {
        outcomes.push_back(outcome);
        switch (outcome.end) {
        case TransferEnd::done:
            shown.emplace_back("complete");
            // The box's own event loop runs meanwhile.
            if (whileCompleteShown)
                std::exchange(whileCompleteShown, {})();
            break;
        case TransferEnd::failed:
            shown.push_back(std::string("failure: ") + outcome.texts.message);
            break;
        case TransferEnd::cancelled:
            shown.emplace_back("cancelled");
            break;
        case TransferEnd::closed:
            shown.emplace_back("closed");
            break;
        }
    }
    void TransferEnded() override { shown.emplace_back("ended"); }

    std::vector<std::string> shown;
    std::vector<TransferOutcome> outcomes;
    std::optional<std::uint64_t> wakeUpAt;
    std::function<void()> whileCompleteShown;

private:
    const VirtualClock& clock;
};

struct PumpRig {
    PumpRig() { transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY); }

    bool Start(std::uint32_t size) { return pump.Start(0, mallocCopy(image.data(), size), size); }

    // Plays the window's event loop: each notice as it comes, the wake-up when the clock gets
    // there, until `reached` holds or nothing is left to happen.
    void RunUntil(const std::function<bool()>& reached)
    {
        while (!reached()) {
            const std::optional<std::uint64_t> wire = outputs.settle();
            if (notices.tryTake()) {
                pump.OnTransmitNotify();
                continue;
            }
            if (window.wakeUpAt && *window.wakeUpAt <= clock.microseconds()) {
                window.wakeUpAt.reset();
                pump.OnTimer();
                continue;
            }
            std::optional<std::uint64_t> next = window.wakeUpAt;
            if (wire && (!next || *wire < *next))
                next = wire;
            if (!next)
                return;
            clock.advanceTo(*next);
        }
    }

    // Until the pump has ended the transfer.
    void RunToEnd()
    {
        RunUntil([this] { return !window.shown.empty() && window.shown.back() == "ended"; });
    }

    const std::vector<std::uint8_t> image = readTransferImage();
    VirtualClock clock{5'000'000};
    midi::SimulatedOutputService outputs{{{"Unit", midi::Technology::hardwarePort, false}}, clock};
    NoticeQueue notices;
    SYXTransmitter transmitter{outputs, clock};
    RecordingWindow window{clock};
    TransferPump pump{transmitter, window};
};

TEST(TransferPump, AWakeUpWhileTheCompletionIsShownReportsNothingMore)
{
    const Watchdog watchdog(10s, "completion shown");
    PumpRig rig;
    bool openWhileShown = false;
    rig.window.whileCompleteShown = [&] {
        openWhileShown = rig.transmitter.IsOpen();
        rig.pump.OnTransmitNotify();
        rig.pump.OnTimer();
        rig.pump.WindowClosed();
    };
    ASSERT_TRUE(rig.Start(96));
    rig.RunToEnd();

    const std::vector<std::string> end{"complete", "ended"};
    ASSERT_GE(rig.window.shown.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(rig.window.shown.end() - 2, rig.window.shown.end()), end);
    EXPECT_EQ(std::count(rig.window.shown.begin(), rig.window.shown.end(), "complete"), 1);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(rig.transmitter.IsOpen());
    ASSERT_EQ(rig.window.outcomes.size(), 1U);
    const TransferOutcome& done = rig.window.outcomes[0];
    EXPECT_STREQ(done.texts.caption, "Transmission complete...");
    EXPECT_EQ(done.cause.step, TransferStep::none);
    EXPECT_EQ(done.cause.delivered, 96U);
    EXPECT_EQ(done.cause.total, 96U);
}

// Left over from a transfer that has ended, a notice or an armed wake-up shows nothing.
TEST(TransferPump, AWakeUpAfterTheTransferShowsNothing)
{
    const Watchdog watchdog(10s, "wake-up after the transfer");
    PumpRig rig;
    ASSERT_TRUE(rig.Start(96));
    rig.RunToEnd();
    const std::size_t shown = rig.window.shown.size();
    rig.pump.OnTransmitNotify();
    rig.pump.OnTimer();
    EXPECT_EQ(rig.window.shown.size(), shown);

    // Cancelled while the first chunk's long wait is covered by a wake-up.
    ASSERT_TRUE(rig.Start(96));
    for (;;) {  // until the first chunk's done notice
        const std::optional<std::uint64_t> wire = rig.outputs.settle();
        if (rig.notices.tryTake())
            break;
        ASSERT_TRUE(wire);
        rig.clock.advanceTo(*wire);
    }
    rig.pump.OnTransmitNotify();
    ASSERT_TRUE(rig.window.wakeUpAt);
    rig.pump.Cancel();
    ASSERT_EQ(rig.window.shown.size(), shown + 1);
    EXPECT_EQ(rig.window.shown.back(), "cancelled");
    rig.clock.advanceTo(*rig.window.wakeUpAt);
    rig.pump.OnTimer();
    EXPECT_EQ(rig.window.shown.size(), shown + 1);
    EXPECT_EQ(rig.outputs.queued().size(), 3U) << "2 chunks, then the cancelled one's first";
}

// Cancel and the window's end, once two chunks are through: the outcome counts what the port
// took up to then, given before the port closes and only once.
TEST(TransferPump, AnEndMidTransferCountsWhatThePortTookThen)
{
    const struct {
        const char* name;
        void (TransferPump::*end)();
        const char* shown;
        bool openAfter;  // the window's end leaves the port to the transmitter's own end
    } ends[] = {
        {"cancel", &TransferPump::Cancel, "cancelled", false},
        {"window closed", &TransferPump::WindowClosed, "closed", true},
    };
    for (const auto& tested : ends) {
        SCOPED_TRACE(tested.name);
        const Watchdog watchdog(10s, tested.name);
        PumpRig rig;
        ASSERT_TRUE(rig.Start(160));
        const std::uint64_t started = rig.clock.microseconds();
        // The third chunk is queued once the second one is done.
        rig.RunUntil([&] { return rig.outputs.queued().size() == 3; });
        ASSERT_EQ(rig.outputs.queued().size(), 3U);
        const std::uint64_t endedAfter = rig.clock.microseconds() - started;
        (rig.pump.*tested.end)();
        rig.pump.WindowClosed();
        rig.pump.OnTransmitNotify();
        rig.pump.OnTimer();

        ASSERT_EQ(rig.window.outcomes.size(), 1U);
        const TransferOutcome& outcome = rig.window.outcomes[0];
        EXPECT_EQ(rig.window.shown.back(), tested.shown);
        EXPECT_EQ(outcome.texts.message, nullptr);
        EXPECT_EQ(outcome.cause.step, TransferStep::none);
        EXPECT_EQ(outcome.cause.delivered, 32U + 64U);
        EXPECT_EQ(outcome.cause.total, 160U);
        EXPECT_EQ(outcome.cause.elapsedMs, endedAfter / 1000);
        EXPECT_GE(outcome.cause.elapsedMs, 500U) << "after the first chunk's pause";
        EXPECT_EQ(rig.transmitter.IsOpen(), tested.openAfter);
    }
}

TEST(TransferPump, AFailedStartIsShownAndEndsTheTransfer)
{
    PumpRig rig;
    rig.outputs.setFaults({.failOpen = true});
    EXPECT_FALSE(rig.Start(96));
    const std::vector<std::string> shown{"failure: Failed to open MIDI output", "ended"};
    EXPECT_EQ(rig.window.shown, shown);
    EXPECT_FALSE(rig.transmitter.IsOpen());
}

}  // namespace
