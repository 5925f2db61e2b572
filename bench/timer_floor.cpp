/*
 * Measures the process CPU time around an event loop that does nothing but take timer expiries,
 * and divides it by their number. The timer object arms itself on construction and ends the loop
 * after the last expiry.
 */
#include "bench/timer_floor.h"

#include "bench/cpu_time.h"

#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

namespace {

// Kills each timer and arms the next: one one-shot precise Qt timer per wake-up.
class Rearming final : public QObject {
public:
    Rearming(QEventLoop& owner, std::chrono::milliseconds every, int count)
        : loop(owner), period(every), left(count)
    {
        startTimer(period, Qt::PreciseTimer);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        // Qt timers repeat until killed. With a count of 3, the constructor arms the first, two
        // expiries arm another and the third quits.
        killTimer(event->timerId());
        if (--left > 0)
            startTimer(period, Qt::PreciseTimer);
        else
            loop.quit();
    }

private:
    QEventLoop& loop;
    const std::chrono::milliseconds period;
    int left;
};

}  // namespace

double TimerWakeUpCpuMicroseconds(std::chrono::milliseconds period, int wakeUps)
{
    QEventLoop loop;
    // Read before the timer is built, so arming the first one is counted too. wakeUps must be at
    // least 1, as it is the divisor.
    const std::uint64_t before = ProcessCpuMicroseconds();
    Rearming timer(loop, period, wakeUps);
    loop.exec();
    return static_cast<double>(ProcessCpuMicroseconds() - before) / wakeUps;
}
