#pragma once

#include "platform/notice_sink.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// The window's message queue in small: notices from any thread, taken on the test's thread.
class NoticeQueue final : public platform::NoticeSink {
public:
    void post(std::uint32_t, std::int32_t value) noexcept override
    {
        {
            std::lock_guard lock(mutex);
            values.push_back(value);
        }
        arrived.notify_one();
    }

    // False when nothing came within `limit`.
    [[nodiscard]] bool take(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, limit, [this] { return !values.empty(); }))
            return false;
        values.pop_front();
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::int32_t> values;
};
