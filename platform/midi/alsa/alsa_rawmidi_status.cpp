#include "platform/midi/alsa/alsa_rawmidi_status.h"

#include <charconv>

namespace midi {
namespace {

// The number after "NAME :" on a line of a substream's section, if that line is there.
std::optional<unsigned long> field(std::string_view section, std::string_view name)
{
    for (std::size_t at = 0; at < section.size();) {
        const std::size_t end = std::min(section.find('\n', at), section.size());
        std::string_view line = section.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        key.remove_prefix(std::min(key.find_first_not_of(' '), key.size()));
        key.remove_suffix(key.size() - (key.find_last_not_of(' ') + 1));
        if (key != name)
            continue;
        std::string_view value = line.substr(colon + 1);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        unsigned long number = 0;
        const auto [rest, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || rest == value.data())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

}  // namespace

std::string rawmidiName(const RawmidiAddress& address)
{
    return "hw:" + std::to_string(address.card) + "," + std::to_string(address.device) + "," +
           std::to_string(address.subdevice);
}

std::string rawmidiInfoPath(const RawmidiAddress& address)
{
    return "/proc/asound/card" + std::to_string(address.card) + "/midi" +
           std::to_string(address.device);
}

std::optional<bool> outputBufferEmpty(std::string_view info, int subdevice)
{
    // A section starts at an unindented line ("Output 1"); its fields are indented. The kernel
    // shows the buffer's fields only while the output is open.
    const std::string heading = "Output " + std::to_string(subdevice) + "\n";
    std::size_t start = info.rfind('\n' + heading) + 1;
    if (info.substr(0, heading.size()) == heading)
        start = 0;
    else if (start == 0)
        return std::nullopt;
    std::size_t end = start + heading.size();
    while (end < info.size() && info[end] == ' ')
        end = std::min(info.find('\n', end), info.size()) + 1;
    const std::string_view section =
        info.substr(start + heading.size(), end - start - heading.size());
    const auto size = field(section, "Buffer size");
    const auto avail = field(section, "Avail");
    if (!size || !avail)
        return std::nullopt;
    return *avail >= *size;
}

}  // namespace midi
