#include "platform/tick_descriptor.h"

#include "platform/clock.h"

#include <sys/timerfd.h>

namespace platform {

TickDescriptor::TickDescriptor() : fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
}

bool TickDescriptor::arm(std::int32_t milliseconds) const
{
    // The system clock counts CLOCK_MONOTONIC; its ticks start at whole milliseconds of it.
    const std::uint64_t tick =
        systemClock().microseconds() / 1000 + static_cast<std::uint64_t>(milliseconds);
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(tick / 1000);
    expiry.it_value.tv_nsec = static_cast<long>(tick % 1000 * 1'000'000);
    return timerfd_settime(fd.get(), TFD_TIMER_ABSTIME, &expiry, nullptr) == 0;
}

void TickDescriptor::disarm() const
{
    const itimerspec disarmed{};
    static_cast<void>(timerfd_settime(fd.get(), 0, &disarmed, nullptr));
    // An expiry that came before the disarm must not be taken for the next one.
    static_cast<void>(fd.takeCounter());
}

bool TickDescriptor::takeExpiry() const
{
    return fd.takeCounter().has_value();
}

}  // namespace platform
