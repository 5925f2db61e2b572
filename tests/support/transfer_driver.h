#pragma once

#include "platform/clock.h"
#include "platform/midi/simulated_output.h"
#include "support/notice_queue.h"
#include "support/virtual_clock.h"
#include "transmit/syx_transmitter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Plays the update window's part in a transfer: on each notice it calls Service() at once when
// the pacing window is over, else it arms one timer of at most 300 ms and drops further notices
// until that fires and calls Service().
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

    TransferDriver(SYXTransmitter& driven, NoticeQueue& queue, const platform::Clock& time)
        : transmitter(driven), notices(queue), clock(time)
    {
    }

    // Moves `time` (the transmitter's clock) from one event to the next until the transfer ends,
    // nothing is left to happen, or more than `limit` microseconds would have passed.
    Run runVirtual(VirtualClock& time, const midi::SimulatedOutputService& outputs,
                   std::uint64_t limit)
    {
        Run run;
        const std::uint64_t start = time.microseconds();
        for (;;) {
            const std::optional<std::uint64_t> wire = outputs.settle();
            const std::uint64_t now = time.microseconds();
            if (notices.tryTake()) {
                if (!onNotice(run, now))
                    return run;
                continue;
            }
            if (timer && *timer <= now) {
                timer.reset();
                if (!service(run, now))
                    return run;
                continue;
            }
            std::optional<std::uint64_t> next = timer;
            if (wire && (!next || *wire < *next))
                next = wire;
            if (!next || *next - start > limit) {
                run.end = next ? End::overran : End::stalled;
                run.endMicroseconds = now;
                return run;
            }
            time.advanceTo(*next);
        }
    }

    // Real threads on the transmitter's own clock; stalled once nothing happens for `quiet`.
    Run runReal(std::chrono::milliseconds quiet)
    {
        Run run;
        for (;;) {
            const std::uint64_t now = clock.microseconds();
            if (timer && *timer <= now) {
                timer.reset();
                if (!service(run, now))
                    return run;
                continue;
            }
            const auto until = timer ? std::chrono::steady_clock::time_point(
                                           std::chrono::microseconds(*timer))
                                     : std::chrono::steady_clock::now() + quiet;
            if (notices.takeBefore(until)) {
                if (!onNotice(run, clock.microseconds()))
                    return run;
            } else if (!timer) {
                run.end = End::stalled;
                run.endMicroseconds = clock.microseconds();
                return run;
            }
        }
    }

private:
    static constexpr std::int32_t longestTimer = 300;

    bool onNotice(Run& run, std::uint64_t now)
    {
        if (timer)
            return true;
        const std::int32_t wait = transmitter.TimeToWait();
        if (wait <= 0)
            return service(run, now);
        timer = now + static_cast<std::uint64_t>(std::min(wait, longestTimer)) * 1000;
        return true;
    }

    bool service(Run& run, std::uint64_t now)
    {
        const std::size_t before = notices.postedCount();
        try {
            const int percent = transmitter.Service();
            run.calls.push_back({now, percent, before});
            return true;
        } catch (const SYXTransmitter::Success& done) {
            run.end = End::success;
            run.outcome = done;
        } catch (const SYXTransmitter::Except& failed) {
            run.end = End::failure;
            run.outcome = failed;
        }
        run.endMicroseconds = now;
        return false;
    }

    SYXTransmitter& transmitter;
    NoticeQueue& notices;
    const platform::Clock& clock;
    std::optional<std::uint64_t> timer;  // when the armed timer fires, on `clock`
};
