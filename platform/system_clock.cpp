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
        // One per thread: building a condition_variable_any allocates.
        thread_local std::mutex mutex;
        thread_local std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies `wake` but a stop request, so this is an interruptible sleep.
        wake.wait_until(lock, stop, until, [] { return false; });
        return !stop.stop_requested();
    }
};

}  // namespace

const Clock& systemClock()
{
    static const SteadyClock clock;
    return clock;
}

}  // namespace platform
