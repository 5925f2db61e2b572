#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

class SteadyClock final : public Clock {
public:
    std::uint64_t microseconds() const override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }

    bool waitUntil(std::uint64_t deadline, std::stop_token stop) const override
    {
        const std::chrono::steady_clock::time_point until{std::chrono::microseconds(deadline)};
        // A plain condition variable woken by a stop callback: building a
        // condition_variable_any allocates, and one kept per thread (thread_local) hangs or
        // crashes its thread's exit with mingw-w64.
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        const std::stop_callback onStop(stop, [&] {
            std::lock_guard guard(mutex);
            stopped = true;
            wake.notify_all();
        });
        std::unique_lock lock(mutex);
        wake.wait_until(lock, until, [&] { return stopped; });
        return !stopped;
    }
};

}  // namespace

const Clock& systemClock()
{
    static const SteadyClock clock;
    return clock;
}

}  // namespace platform
