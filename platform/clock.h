#pragma once

#include <cstdint>
#include <stop_token>

namespace platform {

// A monotonic time source. The transmitter reads it as a wrapping 32-bit millisecond count;
// simulated devices read microseconds and wait on it, so a whole transfer can run in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual std::uint64_t microseconds() const = 0;

    // Blocks until microseconds() >= deadline; returns false when stopped first.
    virtual bool waitUntil(std::uint64_t deadline, std::stop_token stop) const = 0;

    // Wraps every 2^32 ms (~49.7 days); differences must be taken as uint32 then cast to int32.
    [[nodiscard]] std::uint32_t milliseconds() const
    {
        return static_cast<std::uint32_t>(microseconds() / 1000);
    }
};

// The steady clock of the machine.
const Clock& systemClock();

}  // namespace platform
