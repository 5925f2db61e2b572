#pragma once

#include <cstdint>

namespace midi {

// Result of a MIDI output operation; 0 is success, anything else an error. The codes below
// 0x10000 carry the numbers of the Windows MIDI service, whose own results a WinMM port passes
// through unchanged (those not named here among them), but for its device-gone codes, which
// become errorDeviceGone; codes only our ports give lie above.
using Result = std::uint32_t;

inline constexpr Result success = 0;
inline constexpr Result errorGeneric = 1;
inline constexpr Result errorBadDevice = 2;  // no device with that index
inline constexpr Result errorAllocated = 4;  // device held by another program
inline constexpr Result errorInvalidHandle = 5;
inline constexpr Result errorNoMemory = 7;
inline constexpr Result errorInvalidParameter = 11;
inline constexpr Result errorUnprepared = 64;    // header not prepared
inline constexpr Result errorStillPlaying = 65;  // header still queued

inline constexpr Result errorDeviceGone = 0x10001;  // unplugged, on every backend

}  // namespace midi
