#pragma once

#include "platform/midi/result.h"

#include <poll.h>

#include <cstdint>
#include <ctime>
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
};

// The result code for a failed ALSA open (a negative errno).
[[nodiscard]] Result openResult(int alsaError);

enum class WaitResult { event, timeout, cancelled, failed };

// Waits for the events asked of `fds` (their revents are filled in), for `cancelFd` to become
// readable, or for `timeout` (null: no limit) to pass. Cancellation wins over everything.
[[nodiscard]] WaitResult waitOrCancel(std::vector<pollfd>& fds, int cancelFd,
                                      const timespec* timeout);

}  // namespace midi
