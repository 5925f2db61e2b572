#pragma once

#include "platform/clock.h"
#include "platform/midi/simulated_output.h"
#include "support/notice_queue.h"
#include "support/virtual_clock.h"
#include "transmit/syx_transmitter.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Plays the update window's part in a transfer: on each notice it calls Service() at once when
// the pacing window is over, else it arms one timer of at most longestTimerWait and drops
// further notices until that fires and calls Service().
class TransferDriver {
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
    };

    // Brackets every call of the driver into the transmitter and nothing else of its own work,
    // so that a benchmark can count what the transmitter's calls allocate.
    class CallHook {
    public:
        virtual void entering() = 0;
        // Also when the call threw.
        virtual void left() = 0;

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
    bool onNotice(Run& run, std::uint64_t now);
    bool service(Run& run, std::uint64_t now);

    SYXTransmitter& transmitter;
    NoticeQueue& notices;
    const platform::Clock& clock;
    CallHook* const hook;
    std::optional<std::uint64_t> timer;  // when the armed timer fires, on `clock`
};
