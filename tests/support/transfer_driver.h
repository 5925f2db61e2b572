#pragma once

#include "platform/clock.h"
#include "support/notice_queue.h"
#include "support/simulated_output.h"
#include "support/virtual_clock.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Plays the update window's part in a transfer: it hands each notice and each expired timer to
// the window's own TransferPump and keeps what the pump shows.
class TransferDriver final : private TransferPump::Window {
public:
    enum class End { success, failure, stalled, overran };

    struct ServiceCall {
        std::uint64_t microseconds;
        int percent;
        std::size_t noticesBefore;  // notices posted before the call
    };

    struct Run {
        End end = End::stalled;
        SYXTransmitter::Except outcome{};
        std::vector<ServiceCall> calls;  // the calls that returned
        std::uint64_t endMicroseconds = 0;
        // The transmitter was open while the outcome was shown (the pump closes it after).
        bool openAtOutcome = false;
        std::vector<std::int32_t> wakeUps;  // every timer armed, in ms
    };

    // Brackets every call of the driver into the pump and the transmitter, and sets apart the
    // driver's own work inside them, so that a benchmark can count what those calls allocate.
    class CallHook {
    public:
        virtual void entering() = 0;
        virtual void left() = 0;
        virtual void pausing() = 0;
        virtual void resuming() = 0;

    protected:
        ~CallHook() = default;
    };

    TransferDriver(SYXTransmitter& driven, NoticeQueue& queue, const platform::Clock& time,
                   CallHook* calls = nullptr);

    // Moves `time` (the transmitter's clock) from one event to the next until the transfer ends,
    // nothing is left to happen, or more than `limit` microseconds would have passed.
    Run runVirtual(VirtualClock& time, const midi::SimulatedOutputService& outputs,
                   std::uint64_t limit);

    // Real threads on the transmitter's own clock; stalled once nothing happens for `quiet`.
    Run runReal(std::chrono::milliseconds quiet);

private:
    // Hands one notice or one expired timer to the pump; false once the transfer has ended.
    bool pumped(Run& run, std::uint64_t now, void (TransferPump::*handler)());

    void SetWakeUp(std::int32_t milliseconds) override;
    void ShowProgress(int percent) override;
    void ShowOutcome(const TransferOutcome& outcome) override;
    void TransferEnded() override;

    SYXTransmitter& transmitter;
    TransferPump pump{transmitter, *this};
    NoticeQueue& notices;
    const platform::Clock& clock;
    CallHook* const hook;
    std::optional<std::uint64_t> timer;  // when the armed timer fires, on `clock`
    // What the pump's current call has shown, and when it came.
    Run* current = nullptr;
    std::uint64_t callMicroseconds = 0;
    std::size_t postedBeforeCall = 0;
    bool ended = false;
};
