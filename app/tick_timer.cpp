#include "app/tick_timer.h"

#include "platform/clock.h"

#ifndef _WIN32
#include <sys/timerfd.h>
#endif

#include <QTimerEvent>

TickTimer::TickTimer(QObject* parent)
    : QObject(parent),
#ifdef _WIN32
      // No timer descriptors there: the precise Qt timer serves.
      timerFd(-1),
#else
      timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
#endif
      notifier(timerFd.get(), QSocketNotifier::Read, this)
{
    notifier.setEnabled(timerFd.isOpen());
    connect(&notifier, &QSocketNotifier::activated, this, &TickTimer::OnExpired);
}

TickTimer::~TickTimer() = default;

void TickTimer::start(std::int32_t milliseconds)
{
    stop();
    active = true;
    if (!timerFd.isOpen()) {
        fallbackTimer = startTimer(milliseconds, Qt::PreciseTimer);
        return;
    }
#ifndef _WIN32
    // The system clock counts CLOCK_MONOTONIC; its ticks start at whole milliseconds of it.
    const std::uint64_t tick = platform::systemClock().microseconds() / 1000 +
                               static_cast<std::uint64_t>(milliseconds);
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(tick / 1000);
    expiry.it_value.tv_nsec = static_cast<long>(tick % 1000 * 1'000'000);
    if (timerfd_settime(timerFd.get(), TFD_TIMER_ABSTIME, &expiry, nullptr) != 0)
        fallbackTimer = startTimer(milliseconds, Qt::PreciseTimer);
#endif
}

void TickTimer::stop()
{
    active = false;
    if (fallbackTimer != 0) {
        killTimer(fallbackTimer);
        fallbackTimer = 0;
    }
#ifndef _WIN32
    if (timerFd.isOpen()) {
        const itimerspec disarmed{};
        static_cast<void>(timerfd_settime(timerFd.get(), 0, &disarmed, nullptr));
        // An expiry that came before the disarm must not be taken for the next one.
        static_cast<void>(timerFd.takeCounter());
    }
#endif
}

void TickTimer::OnExpired()
{
    if (timerFd.takeCounter())
        Expire();
}

void TickTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == fallbackTimer)
        Expire();
}

void TickTimer::Expire()
{
    if (!active)
        return;
    stop();
    emit timeout();
}
