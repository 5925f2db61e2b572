#pragma once

#include <atomic>
#include <cstdint>

namespace midi {

enum HeaderFlag : std::uint32_t {
    headerDone = 1,      // the port has finished with the bytes
    headerPrepared = 2,  // prepareHeader succeeded, unprepareHeader not yet called
    headerInQueue = 4,   // queued and not yet sent
};

// One long message handed to a port. The bytes are not copied: they must stay valid
// until the port reports the header done.
struct BufferHeader {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    // Set by the port's thread and read by the owner's, hence atomic.
    std::atomic<std::uint32_t> flags{0};

    [[nodiscard]] bool has(HeaderFlag flag) const
    {
        return (flags.load(std::memory_order_acquire) & flag) != 0;
    }

    // Prepared and unprepared, or a queueing the port refused.
    void set(HeaderFlag flag) { flags.fetch_or(flag, std::memory_order_acq_rel); }
    void clear(HeaderFlag flag)
    {
        flags.fetch_and(~static_cast<std::uint32_t>(flag), std::memory_order_acq_rel);
    }

    // A port's two steps with a header: taken into its queue, then finished with.
    void markQueued() { replace(headerDone, headerInQueue); }
    void markDone() { replace(headerInQueue, headerDone); }

private:
    void replace(std::uint32_t cleared, std::uint32_t set)
    {
        flags.store((flags.load(std::memory_order_acquire) & ~cleared) | set,
                    std::memory_order_release);
    }
};

}  // namespace midi
