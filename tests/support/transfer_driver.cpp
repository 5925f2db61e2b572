/*
 * Runs a transfer by feeding notices and expired timers to the pump, one at a time through
 * pumped(), until the pump reports the end or nothing more can happen. The pump answers through
 * the Window overrides, which write into the Run that `current` points to, so they may run only
 * inside pumped(). runVirtual() moves the clock itself to the next event, while runReal() blocks
 * on the notice queue.
 */
#include "support/transfer_driver.h"

namespace {

// Calls one step of the hook now and its counterpart when it goes out of scope.
class HookScope {
public:
    using Step = void (TransferDriver::CallHook::*)();

    HookScope(TransferDriver::CallHook* calls, Step begin, Step finish) : hook(calls), end(finish)
    {
        if (hook != nullptr)
            (hook->*begin)();
    }
    ~HookScope()
    {
        if (hook != nullptr)
            (hook->*end)();
    }
    // A copy would run the finishing step twice. The two functions below can still return a scope,
    // because a braced return builds it in place.
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    TransferDriver::CallHook* const hook;
    const Step end;
};

// A call into the pump.
HookScope HookedCall(TransferDriver::CallHook* hook)
{
    return {hook, &TransferDriver::CallHook::entering, &TransferDriver::CallHook::left};
}

// The driver's own work, inside a call into the pump.
HookScope OwnWork(TransferDriver::CallHook* hook)
{
    return {hook, &TransferDriver::CallHook::pausing, &TransferDriver::CallHook::resuming};
}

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
            if (!pumped(run, now, &TransferPump::OnTransmitNotify))
                return run;
            continue;
        }
        // Cleared before the call, because the handler may arm the next timer through SetWakeUp().
        if (timer && *timer <= now) {
            timer.reset();
            if (!pumped(run, now, &TransferPump::OnTimer))
                return run;
            continue;
        }
        std::optional<std::uint64_t> next = timer;
        if (wire && (!next || *wire < *next))
            next = wire;
        // Checked before the clock moves, so an overrun leaves the time within `limit` of the
        // start. With neither a timer nor a byte on the wire, nothing can wake the transfer.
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
            if (!pumped(run, now, &TransferPump::OnTimer))
                return run;
            continue;
        }
        // Reads the timer as a steady_clock time, so `clock` must count from the same origin. When
        // this wait times out with a timer armed, the next pass fires it.
        const auto until =
            timer ? std::chrono::steady_clock::time_point(std::chrono::microseconds(*timer))
                  : std::chrono::steady_clock::now() + quiet;
        if (notices.takeBefore(until)) {
            if (!pumped(run, clock.microseconds(), &TransferPump::OnTransmitNotify))
                return run;
        } else if (!timer) {
            run.end = End::stalled;
            run.endMicroseconds = clock.microseconds();
            return run;
        }
    }
}

bool TransferDriver::pumped(Run& run, std::uint64_t now, void (TransferPump::*handler)())
{
    current = &run;
    callMicroseconds = now;
    // Taken before the handler runs, so notices posted during the call are not counted as known to
    // it.
    postedBeforeCall = notices.postedCount();
    {
        const HookScope call = HookedCall(hook);
        (pump.*handler)();
    }
    current = nullptr;
    if (!ended)
        return true;
    ended = false;
    run.endMicroseconds = now;
    return false;
}

void TransferDriver::SetWakeUp(std::int32_t milliseconds)
{
    const HookScope own = OwnWork(hook);
    // Counts from the start of the current pump call: 500 ms asked for in a call at 5,000,000 us
    // fires at 5,500,000.
    timer = callMicroseconds + static_cast<std::uint64_t>(milliseconds) * 1000;
    current->wakeUps.push_back(milliseconds);
}

void TransferDriver::ShowProgress(int percent)
{
    const HookScope own = OwnWork(hook);
    current->calls.push_back({callMicroseconds, percent, postedBeforeCall});
}

// The driver neither cancels nor closes a window: every end it sees is a completion or a failure.
void TransferDriver::ShowOutcome(const TransferOutcome& outcome)
{
    const HookScope own = OwnWork(hook);
    current->end = outcome.end == TransferEnd::done ? End::success : End::failure;
    current->outcome = outcome.texts;
    current->openAtOutcome = transmitter.IsOpen();
}

void TransferDriver::TransferEnded()
{
    // Only a flag, because the pump is still running; pumped() acts on it once the handler has
    // returned.
    ended = true;
}
