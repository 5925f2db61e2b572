#pragma once

#include "platform/midi/alsa/alsa_device_lock.h"
#include "platform/midi/port_detail.h"
#include "platform/midi/result.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace midi {

// One way of getting bytes to an ALSA device, used from a port's own thread.
class ChunkWriter {
public:
    virtual ~ChunkWriter() = default;

    // Hands the bytes over verbatim and returns once they have left our hands. Returns soon
    // after `cancelFd` becomes readable, discarding what was not sent; the result then does
    // not matter.
    [[nodiscard]] virtual Result write(const std::uint8_t* bytes, std::uint32_t length,
                                       int cancelFd) = 0;

    // The system's account of the last failed write; read once that write has returned.
    [[nodiscard]] const SystemError& lastError() const { return failed; }

    // Held until the device is closed.
    void hold(DeviceLock lock) { deviceLock.emplace(std::move(lock)); }

protected:
    // Keeps `alsaError` (a negative errno; 0 where the system said nothing) and returns
    // `result`.
    Result fail(Result result, long alsaError);

private:
    SystemError failed;
    std::optional<DeviceLock> deviceLock;  // released after the derived class closed the device
};

// alsa-lib's error codes are negative errnos: their text is the C library's.
[[nodiscard]] SystemError alsaSystemError(long alsaError);

// The result code for a failed ALSA open (a negative errno), whose account goes to `error`.
[[nodiscard]] Result openResult(int alsaError, SystemError& error);

enum class WaitResult { event, timeout, cancelled, failed };

// A chunk is done no sooner than this after it was handed over, and then only if its device is
// still there: a driver may hold bytes past its buffer (USB MIDI's transfers in flight), and a
// device that went with them is gone to the kernel some milliseconds later (in the kernel
// test 6 to 21 ms after the unplug began, the unplug's own time included). About a 64-byte
// chunk's wire time, so the pacing loses nothing.
inline constexpr std::chrono::milliseconds presenceCheckAfter{20};

// Waits for the events asked of `fds` (their revents are filled in), for `cancelFd` to become
// readable, or for `timeout` (null: no limit) to pass. Cancellation wins over everything.
[[nodiscard]] WaitResult waitOrCancel(std::vector<pollfd>& fds, int cancelFd,
                                      const timespec* timeout);

// Waits until `until` has passed (timeout) or `cancelFd` becomes readable.
[[nodiscard]] WaitResult waitUntilOrCancel(std::chrono::steady_clock::time_point until,
                                           int cancelFd);

}  // namespace midi
