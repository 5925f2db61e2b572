#pragma once

#include "platform/notice_sink.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// A notice sink that stands in for the window's event queue: it keeps the order of posting,
// takes notices from any thread and logs every one for later checks.
class NoticeQueue final : public platform::NoticeSink {
public:
    struct Notice {
        std::uint32_t message;
        std::int32_t value;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    void post(std::uint32_t message, std::int32_t value) noexcept override
    {
        {
            std::lock_guard lock(mutex);
            pending.push_back({message, value});
            posted.push_back({message, value});
        }
        arrived.notify_all();
    }

    [[nodiscard]] std::optional<Notice> tryTake()
    {
        std::lock_guard lock(mutex);
        return takeLocked();
    }

    // Waits until a notice is there or `until` has passed.
    [[nodiscard]] std::optional<Notice> takeBefore(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(mutex);
        arrived.wait_until(lock, until, [this] { return !pending.empty(); });
        return takeLocked();
    }

    [[nodiscard]] std::vector<Notice> log() const
    {
        std::lock_guard lock(mutex);
        return posted;
    }

    [[nodiscard]] std::size_t postedCount() const
    {
        std::lock_guard lock(mutex);
        return posted.size();
    }

private:
    std::optional<Notice> takeLocked()
    {
        if (pending.empty())
            return std::nullopt;
        const Notice first = pending.front();
        pending.pop_front();
        return first;
    }

    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Notice> pending;
    std::vector<Notice> posted;
};
