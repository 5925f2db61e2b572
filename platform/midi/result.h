#pragma once

#include <cstdint>

namespace midi {

// Result of a MIDI output operation; 0 is success, anything else an error.
using Result = std::uint32_t;

inline constexpr Result success = 0;
inline constexpr Result errorGeneric = 1;
inline constexpr Result errorBadDevice = 2;     // no device with that index
inline constexpr Result errorAllocated = 4;     // device held by another program
inline constexpr Result errorInvalidHandle = 5;
inline constexpr Result errorNoMemory = 7;
inline constexpr Result errorInvalidParameter = 11;
inline constexpr Result errorUnprepared = 64;   // header not prepared
inline constexpr Result errorStillPlaying = 65; // header still queued
inline constexpr Result errorDeviceGone = 66;   // unplugged mid-transfer

}  // namespace midi
