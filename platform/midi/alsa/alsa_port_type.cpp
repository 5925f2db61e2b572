#include "platform/midi/alsa/alsa_port_type.h"

#include <alsa/asoundlib.h>

namespace midi {

Technology technologyOfPortType(unsigned int portType)
{
    constexpr unsigned int soundMaking = SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                                         SND_SEQ_PORT_TYPE_SAMPLE | SND_SEQ_PORT_TYPE_DIRECT_SAMPLE;
    if ((portType & soundMaking) != 0)
        return Technology::synthesizer;
    // Midi Through and virtual ports call themselves software.
    if ((portType & SND_SEQ_PORT_TYPE_HARDWARE) != 0 &&
        (portType & SND_SEQ_PORT_TYPE_SOFTWARE) == 0)
        return Technology::hardwarePort;
    return Technology::other;
}

}  // namespace midi
