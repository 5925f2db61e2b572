#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Aborts the test binary when the scope it guards runs longer than `limit`, so that a hang
// fails fast with a message instead of waiting for the runner's time-out.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, const char* what)
        : guard([this, limit, what] {
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, limit, [this] { return finished; })) {
                  std::fprintf(stderr, "watchdog: '%s' still running after %lld ms\n", what,
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        wake.notify_one();
        guard.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread guard;
};
