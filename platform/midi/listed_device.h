#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace midi {

// Where the device listed at `index` is now, for a service that knows its devices by name
// alone (WinMM). Services renumber their devices when one is plugged in or out, so an index
// from the list may name another device by the time it is opened. The device is known by its name,
// and of several with one name by its place among them; if that name is there another number of
// times than listed, which one is which cannot be told. nullopt: gone, or not to be told apart.
[[nodiscard]] std::optional<std::uint32_t> findListedDevice(const std::vector<std::string>& listed,
                                                            std::uint32_t index,
                                                            const std::vector<std::string>& now);

// The names of a service's list of devices, each of which has its `caps`.
template <typename Device>
std::vector<std::string> namesOf(const std::vector<Device>& devices)
{
    std::vector<std::string> names;
    names.reserve(devices.size());
    for (const Device& device : devices)
        names.push_back(device.caps.name);
    return names;
}

}  // namespace midi
