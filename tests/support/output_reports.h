#pragma once

#include "platform/midi/buffer_header.h"
#include "platform/midi/output_port.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Records what a port reports to its callback, on whichever thread it reports.
class OutputReports {
public:
    struct Report {
        midi::OutputMessage message;
        midi::BufferHeader* header;
        std::uint32_t flags;  // the header's flags when it was reported
        std::thread::id thread;
    };

    // Runs first in the callback, on the port's thread, where an owner queues its next chunk.
    std::function<void(midi::OutputMessage)> onReport;

    static void callback(midi::OutputMessage message, void* instance, midi::BufferHeader* header)
    {
        auto* self = static_cast<OutputReports*>(instance);
        if (self->onReport)
            self->onReport(message);
        {
            std::lock_guard lock(self->mutex);
            self->reports.push_back({message, header, header != nullptr ? header->flags.load() : 0,
                                     std::this_thread::get_id()});
        }
        self->arrived.notify_all();
    }

    [[nodiscard]] std::vector<Report> all() const
    {
        std::lock_guard lock(mutex);
        return reports;
    }

    [[nodiscard]] std::vector<midi::OutputMessage> messages() const
    {
        std::lock_guard lock(mutex);
        std::vector<midi::OutputMessage> kinds;
        for (const Report& report : reports)
            kinds.push_back(report.message);
        return kinds;
    }

    [[nodiscard]] std::size_t count(midi::OutputMessage message) const
    {
        std::lock_guard lock(mutex);
        return countLocked(message);
    }

    // False when fewer than `times` reports of `message` have come within 5 s.
    [[nodiscard]] bool waitFor(midi::OutputMessage message, std::size_t times = 1)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5),
                                [&] { return countLocked(message) >= times; });
    }

private:
    [[nodiscard]] std::size_t countLocked(midi::OutputMessage message) const
    {
        return static_cast<std::size_t>(std::count_if(
            reports.begin(), reports.end(), [&](const Report& r) { return r.message == message; }));
    }

    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Report> reports;
};
