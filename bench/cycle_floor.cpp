/*
 * Passes a fixed number of empty chunks between an event loop and a worker thread, then divides
 * the CPU time the process used by that number. Sending wakes the worker, which waits out the wire
 * time and posts a notice; the notice arms the timer for the rest of the period, and the timer
 * sends again. The two threads share only a flag under a mutex and Qt's event queue.
 */
#include "bench/cycle_floor.h"

#include "app/tick_timer.h"
#include "app/transmit_notice_event.h"
#include "bench/cpu_time.h"
#include "platform/clock.h"
#include "transmit/transfer_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

// The port's thread, with nothing to write.
class IdleWire {
public:
    IdleWire(QObject& window, std::chrono::microseconds wireTime) : receiver(window), wire(wireTime)
    {
    }

    void Send()
    {
        {
            std::lock_guard lock(mutex);
            queued = true;
        }
        changed.notify_one();
    }

private:
    void Run(std::stop_token stop)
    {
        const platform::Clock& clock = platform::systemClock();
        for (;;) {
            {
                std::unique_lock lock(mutex);
                // Returns the predicate's value, so false means that a stop was requested while
                // nothing was queued.
                if (!changed.wait(lock, stop, [this] { return queued; }))
                    return;
                queued = false;
            }
            const auto wireMicroseconds = static_cast<std::uint64_t>(wire.count());
            if (!clock.waitUntil(clock.microseconds() + wireMicroseconds, stop))
                return;
            // postEvent may be called from any thread and takes ownership of the event.
            QCoreApplication::postEvent(&receiver, new TransmitNoticeEvent(WM_TRANSMIT_NOTIFY, 0));
        }
    }

    QObject& receiver;
    const std::chrono::microseconds wire;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool queued = false;
    // Declared last: the thread starts once the members it uses exist, and is stopped and joined
    // before they go.
    std::jthread worker{[this](std::stop_token stop) { Run(stop); }};
};

// The window's side: a notice arms the timer for the rest of the period, the timer sends.
class Cycle final : public QObject {
public:
    Cycle(QEventLoop& owner, std::chrono::microseconds wire, std::chrono::milliseconds every,
          int chunks)
        : loop(owner),
          period(static_cast<std::int32_t>(every.count())),
          left(chunks),
          port(*this, wire)
    {
        connect(&timer, &TickTimer::timeout, this, &Cycle::SendNext);
    }

    void SendNext()
    {
        // With 2 chunks the calls see 2, 1 and 0: two sends, then the quit, so the last chunk's
        // period is waited out too.
        if (left-- == 0) {
            loop.quit();
            return;
        }
        sendTime = platform::systemClock().milliseconds();
        port.Send();
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != TransmitNoticeEvent::NoticeType())
            return;
        // The difference stays right when the 32-bit millisecond count wraps between the two
        // readings.
        const auto elapsed =
            static_cast<std::int32_t>(platform::systemClock().milliseconds() - sendTime);
        const std::int32_t wait = period - elapsed;
        if (wait <= 0)
            SendNext();
        else
            timer.start(wait);
    }

private:
    QEventLoop& loop;
    const std::int32_t period;
    int left;
    std::uint32_t sendTime = 0;
    TickTimer timer;
    IdleWire port;
};

}  // namespace

double NoticeTimerCycleCpuMicroseconds(std::chrono::microseconds wire,
                                       std::chrono::milliseconds period, int chunks)
{
    QEventLoop loop;
    Cycle cycle(loop, wire, period, chunks);
    // The count of chunks must be above zero, as it is the divisor below.
    const std::uint64_t before = ProcessCpuMicroseconds();
    cycle.SendNext();
    loop.exec();
    return static_cast<double>(ProcessCpuMicroseconds() - before) / chunks;
}
