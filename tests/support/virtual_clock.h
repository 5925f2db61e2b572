#pragma once

#include "platform/clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A clock that moves only when a test moves it, so a transfer of minutes runs in milliseconds.
// Threads blocked in waitUntil() wake as soon as the time reaches their deadline.
class VirtualClock final : public platform::Clock {
public:
    explicit VirtualClock(std::uint64_t startMicroseconds) : now(startMicroseconds) {}

    [[nodiscard]] std::uint64_t microseconds() const override
    {
        return now.load(std::memory_order_acquire);
    }

    bool waitUntil(std::uint64_t deadline, std::stop_token stop) const override
    {
        std::unique_lock lock(mutex);
        return moved.wait(lock, stop, [this, deadline] { return microseconds() >= deadline; });
    }

    // Never goes back: an earlier time is ignored.
    void advanceTo(std::uint64_t time)
    {
        {
            std::lock_guard lock(mutex);
            if (time > now.load(std::memory_order_relaxed))
                now.store(time, std::memory_order_release);
        }
        moved.notify_all();
    }

    void advanceBy(std::uint64_t microsecondsLater)
    {
        advanceTo(microseconds() + microsecondsLater);
    }

private:
    std::atomic<std::uint64_t> now;
    mutable std::mutex mutex;
    mutable std::condition_variable_any moved;
};

// Just below the point where the 32-bit millisecond count wraps.
inline constexpr std::uint64_t beforeMillisecondWrap = ((std::uint64_t{1} << 32) - 2000) * 1000;
