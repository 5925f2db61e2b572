/*
 * Finds a port picked from an earlier list in a newer one, where its index may differ. The same
 * name, client and port win; otherwise the name alone decides.
 */
#include "platform/midi/alsa/alsa_listed_port.h"

#include <algorithm>

namespace midi {

std::optional<std::uint32_t> findListedPort(const std::vector<AlsaOutputService::Device>& listed,
                                            std::uint32_t index,
                                            const std::vector<AlsaOutputService::Device>& now)
{
    if (index >= listed.size())
        return std::nullopt;
    const AlsaOutputService::Device& picked = listed[index];
    const auto named = [&picked](const AlsaOutputService::Device& device) {
        return device.caps.name == picked.caps.name;
    };
    const auto same = std::find_if(now.begin(), now.end(), [&](const auto& device) {
        return named(device) && device.client == picked.client && device.port == picked.port;
    });
    if (same != now.end())
        return static_cast<std::uint32_t>(same - now.begin());
    // The name must be unique in both lists: with two ports called "Synth" in either, the choice
    // would be a guess, so nothing is returned.
    if (std::count_if(listed.begin(), listed.end(), named) != 1 ||
        std::count_if(now.begin(), now.end(), named) != 1)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::find_if(now.begin(), now.end(), named) - now.begin());
}

}  // namespace midi
