#include "support/transfer_driver.h"

#include "app/transfer_constants.h"

#include <algorithm>

namespace {

class HookedCall {
public:
    explicit HookedCall(TransferDriver::CallHook* calls) : hook(calls)
    {
        if (hook != nullptr)
            hook->entering();
    }
    ~HookedCall()
    {
        if (hook != nullptr)
            hook->left();
    }
    HookedCall(const HookedCall&) = delete;
    HookedCall& operator=(const HookedCall&) = delete;

private:
    TransferDriver::CallHook* const hook;
};

}  // namespace

TransferDriver::TransferDriver(SYXTransmitter& driven, NoticeQueue& queue,
                               const platform::Clock& time, CallHook* calls)
    : transmitter(driven), notices(queue), clock(time), hook(calls)
{
}

TransferDriver::Run TransferDriver::runVirtual(VirtualClock& time,
                                               const midi::SimulatedOutputService& outputs,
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

TransferDriver::Run TransferDriver::runReal(std::chrono::milliseconds quiet)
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
        const auto until =
            timer ? std::chrono::steady_clock::time_point(std::chrono::microseconds(*timer))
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

bool TransferDriver::onNotice(Run& run, std::uint64_t now)
{
    if (timer)
        return true;
    std::int32_t wait = 0;
    {
        const HookedCall call(hook);
        wait = transmitter.TimeToWait();
    }
    if (wait <= 0)
        return service(run, now);
    timer = now + static_cast<std::uint64_t>(std::min(wait, longestTimerWait)) * 1000;
    return true;
}

bool TransferDriver::service(Run& run, std::uint64_t now)
{
    const std::size_t before = notices.postedCount();
    std::optional<int> percent;
    try {
        const HookedCall call(hook);
        percent = transmitter.Service();
    } catch (const SYXTransmitter::Success& done) {
        run.end = End::success;
        run.outcome = done;
    } catch (const SYXTransmitter::Except& failed) {
        run.end = End::failure;
        run.outcome = failed;
    }
    if (percent) {
        run.calls.push_back({now, *percent, before});
        return true;
    }
    run.endMicroseconds = now;
    return false;
}
