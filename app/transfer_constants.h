#pragma once

#include <cstdint>

// How the update window drives the transmitter; the tests and the benchmark drive it alike.

// The transmitter's wake-up notice, as the window knows it.
inline constexpr std::uint32_t WM_TRANSMIT_NOTIFY = 1035;
// The first chunk is short so the unit can get ready for the rest.
inline constexpr std::uint32_t firstChunkSize = 32;
// Longest single wait of the wake-up timer; longer waits take several.
inline constexpr std::int32_t longestTimerWait = 300;
