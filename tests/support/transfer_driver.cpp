#include "support/transfer_driver.h"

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

// The driver's own work, inside a hooked call.
class OwnWork {
public:
    explicit OwnWork(TransferDriver::CallHook* calls) : hook(calls)
    {
        if (hook != nullptr)
            hook->pausing();
    }
    ~OwnWork()
    {
        if (hook != nullptr)
            hook->resuming();
    }
    OwnWork(const OwnWork&) = delete;
    OwnWork& operator=(const OwnWork&) = delete;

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
            if (!onTimer(run, now))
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
            if (!onTimer(run, now))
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
    current = &run;
    callMicroseconds = now;
    postedBeforeCall = notices.postedCount();
    {
        const HookedCall call(hook);
        pump.OnTransmitNotify();
    }
    return pumped(run, now);
}

bool TransferDriver::onTimer(Run& run, std::uint64_t now)
{
    timer.reset();
    current = &run;
    callMicroseconds = now;
    postedBeforeCall = notices.postedCount();
    {
        const HookedCall call(hook);
        pump.OnTimer();
    }
    return pumped(run, now);
}

bool TransferDriver::pumped(Run& run, std::uint64_t now)
{
    current = nullptr;
    if (!ended)
        return true;
    ended = false;
    run.endMicroseconds = now;
    return false;
}

void TransferDriver::SetWakeUp(std::int32_t milliseconds)
{
    const OwnWork own(hook);
    timer = callMicroseconds + static_cast<std::uint64_t>(milliseconds) * 1000;
    current->wakeUps.push_back(milliseconds);
}

void TransferDriver::ShowProgress(int percent)
{
    const OwnWork own(hook);
    current->calls.push_back({callMicroseconds, percent, postedBeforeCall});
}

void TransferDriver::ShowUpdateComplete(const SYXTransmitter::Success& done)
{
    const OwnWork own(hook);
    current->end = End::success;
    current->outcome = done;
    current->openAtOutcome = transmitter.IsOpen();
}

void TransferDriver::ShowFailure(const SYXTransmitter::Except& failure)
{
    const OwnWork own(hook);
    current->end = End::failure;
    current->outcome = failure;
    current->openAtOutcome = transmitter.IsOpen();
}

void TransferDriver::TransferEnded()
{
    ended = true;
}
