/*
 * Checks how the type bits of an ALSA sequencer port are mapped to a Technology, by running a
 * table of bit combinations through technologyOfPortType.
 */
#include "platform/midi/alsa/alsa_port_type.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

namespace {

using midi::Technology;

struct Case {
    const char* what;
    unsigned int type;
    Technology expected;
};

// Type bits as the kernel's and common programs' ports carry them.
constexpr unsigned int generic = SND_SEQ_PORT_TYPE_MIDI_GENERIC;
// Together the rows fix which bit wins. A synthesizer, synth, sample or direct-sample bit gives
// synthesizer, even beside HARDWARE or APPLICATION; after that HARDWARE gives hardwarePort, with
// or without PORT, unless SOFTWARE is set too; what remains is other. So HARDWARE | SYNTHESIZER is
// a synthesizer, while HARDWARE | SOFTWARE is other.
const Case cases[] = {
    {"card MIDI port or USB-MIDI jack",
     generic | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT, Technology::hardwarePort},
    {"USB control port without PORT", generic | SND_SEQ_PORT_TYPE_HARDWARE,
     Technology::hardwarePort},
    {"on-card tone generator", SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_SYNTHESIZER,
     Technology::synthesizer},
    {"FM synth with GM bits",
     generic | SND_SEQ_PORT_TYPE_MIDI_GM | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_HARDWARE,
     Technology::synthesizer},
    {"wavetable sampler", SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_SAMPLE,
     Technology::synthesizer},
    {"direct sample port", SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_DIRECT_SAMPLE,
     Technology::synthesizer},
    {"software synthesizer",
     generic | SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_APPLICATION,
     Technology::synthesizer},
    {"Midi Through", generic | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT,
     Technology::other},
    {"virmidi", generic | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT, Technology::other},
    {"hardware and software at once", SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_SOFTWARE,
     Technology::other},
    {"application port", generic | SND_SEQ_PORT_TYPE_APPLICATION, Technology::other},
    {"no bits (system timer)", 0, Technology::other},
};

TEST(AlsaPortType, MapsTypeBitsToTechnology)
{
    // The rows share one test, so `what` names the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(midi::technologyOfPortType(c.type), c.expected) << c.what;
}

}  // namespace
