#pragma once

#include "platform/file_descriptor.h"

#include <cstdint>

namespace platform {

// A timer descriptor that becomes readable at the start of a tick of the system clock's
// millisecond count. Where the system has no timer descriptors it holds none (isOpen() is
// false) and the owner uses a timer of its own.
class TickDescriptor {
public:
    TickDescriptor();

    [[nodiscard]] bool isOpen() const { return fd.isOpen(); }
    [[nodiscard]] int get() const { return fd.get(); }

    // Expires once the clock has moved on `milliseconds` ticks from the current one, replacing
    // any earlier expiry; false when the descriptor did not take it.
    [[nodiscard]] bool arm(std::int32_t milliseconds) const;
    // No expiry is pending afterwards, not even one that came before.
    void disarm() const;
    // True once for each expiry.
    [[nodiscard]] bool takeExpiry() const;

private:
    FileDescriptor fd;
};

}  // namespace platform
