#pragma once

#include <cstdint>
#include <vector>

// One whole transfer with the transmitter driven directly, the way the window drives it, in
// virtual time against the simulated port: only the allocations count here, not the time.
struct TransmitterRun {
    bool completed = false;  // Success was thrown
    std::uint32_t chunks = 0;
    // Made by the transmitter's own code from Start to Close, on any thread, the port's and the
    // notice sink's own work left out; the thrown outcome is counted on its own.
    std::uint64_t allocations = 0;
    std::uint64_t outcomeAllocations = 0;
};

[[nodiscard]] TransmitterRun RunTransmitter(const std::vector<std::uint8_t>& image);
