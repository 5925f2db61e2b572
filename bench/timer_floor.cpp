#include "bench/timer_floor.h"

#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

#include <sys/resource.h>

namespace {

std::uint64_t ProcessCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000 +
               static_cast<std::uint64_t>(time.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Kills each timer and arms the next, as the window does with its wake-up timer.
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
    const std::uint64_t before = ProcessCpuMicroseconds();
    Rearming timer(loop, period, wakeUps);
    loop.exec();
    return static_cast<double>(ProcessCpuMicroseconds() - before) / wakeUps;
}
