#pragma once

#include "platform/midi/output_service.h"

namespace midi {

// The technology of a sequencer port, from its type bits: a hardware port is one that leads
// to MIDI hardware and to nothing that makes sound by itself.
[[nodiscard]] Technology technologyOfPortType(unsigned int portType);

}  // namespace midi
