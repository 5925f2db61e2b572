/*
 * Runs each one-shot wait on the timer descriptor if it can be armed, otherwise on a Qt timer;
 * both routes meet in Expire, which emits timeout at most once per start.
 */
#include "app/tick_timer.h"

#include <QTimerEvent>

TickTimer::TickTimer(QObject* parent) : QObject(parent)
{
    if (!timerFd.isOpen())
        return;
    notifier.emplace(timerFd.get(), QSocketNotifier::Read, this);
    connect(&*notifier, &QSocketNotifier::activated, this, &TickTimer::OnExpired);
}

TickTimer::~TickTimer() = default;

void TickTimer::start(std::int32_t milliseconds)
{
    stop();
    active = true;
    if (!timerFd.isOpen() || !timerFd.arm(milliseconds))
        fallbackTimer = startTimer(milliseconds, Qt::PreciseTimer);
}

void TickTimer::stop()
{
    active = false;
    if (fallbackTimer != 0) {
        killTimer(fallbackTimer);
        fallbackTimer = 0;
    }
    if (timerFd.isOpen())
        timerFd.disarm();
}

void TickTimer::OnExpired()
{
    if (timerFd.takeExpiry())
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
    // Stopping comes before the signal, so a slot that calls start again keeps its new wait.
    stop();
    emit timeout();
}
