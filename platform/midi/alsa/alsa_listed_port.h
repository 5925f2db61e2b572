#pragma once

#include "platform/midi/alsa/alsa_output_service.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace midi {

// Where the port listed at `index` is now. The kernel gives a gone device's client and port
// numbers to the next one plugged in, and two units of one model have one name, so the port
// is the one at the listed client:port if it still has the listed name; else the one port of
// that name, where there is exactly one now and exactly one was listed. nullopt: gone, or not
// to be told apart from another.
[[nodiscard]] std::optional<std::uint32_t>
findListedPort(const std::vector<AlsaOutputService::Device>& listed, std::uint32_t index,
               const std::vector<AlsaOutputService::Device>& now);

}  // namespace midi
