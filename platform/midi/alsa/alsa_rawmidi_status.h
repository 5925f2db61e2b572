#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace midi {

// A card's rawmidi subdevice, as the sequencer port of that card names it.
struct RawmidiAddress {
    int card = 0;
    int device = 0;
    int subdevice = 0;
};

// "hw:CARD,DEVICE,SUBDEVICE", the name rawmidi opens it by.
[[nodiscard]] std::string rawmidiName(const RawmidiAddress& address);
// The kernel's text about the device's substreams, /proc/asound/cardCARD/midiDEVICE.
[[nodiscard]] std::string rawmidiInfoPath(const RawmidiAddress& address);

// Whether the output buffer of `subdevice` has emptied, from that text; nullopt where it does
// not say, as for an output that nobody has open.
[[nodiscard]] std::optional<bool> outputBufferEmpty(std::string_view info, int subdevice);

}  // namespace midi
