/*
 * Finds a listed device in a newer list by its name and its rank among namesakes.
 */
#include "platform/midi/listed_device.h"

#include <algorithm>

namespace midi {

std::optional<std::uint32_t> findListedDevice(const std::vector<std::string>& listed,
                                              std::uint32_t index,
                                              const std::vector<std::string>& now)
{
    if (index >= listed.size())
        return std::nullopt;
    const std::string& name = listed[index];
    if (std::count(listed.begin(), listed.end(), name) != std::count(now.begin(), now.end(), name))
        return std::nullopt;
    // Counts the namesakes before index: for A, B, A and index 2 this is 1, so the loop skips one
    // A.
    auto place = std::count(listed.begin(), listed.begin() + index, name);
    for (std::uint32_t found = 0; found < now.size(); ++found) {
        if (now[found] == name && place-- == 0)
            return found;
    }
    return std::nullopt;
}

}  // namespace midi
