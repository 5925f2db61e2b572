#pragma once

#include "platform/midi/port_detail.h"
#include "platform/midi/winmm/winmm_calls.h"

#include <cstdint>

namespace midi {

// Where WinMM device `deviceId` leads and which stack serves it, and WinMM's account of
// `failed`, one of its results as a port passes them on; for a failure, what the user can do
// about it. `earlierHeld`: WinMM still holds a handle of an earlier transfer.
[[nodiscard]] PortDetail winmmDetail(WinmmCalls& calls, std::uint32_t deviceId, Result failed,
                                     bool midiServices, bool earlierHeld);

}  // namespace midi
