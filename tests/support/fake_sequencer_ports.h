#pragma once

#include <string>
#include <vector>

// Stands in for alsa-lib's listing of sequencer ports, beside fake_sequencer, so that the ALSA
// service runs without a kernel. Every port is a card's hardware MIDI port whose rawmidi
// device is busy, so the service reaches it through the (fake) sequencer.
namespace fake_sequencer {

struct Port {
    int client;
    int port;
    std::string name;
};

// What every listing finds, in client and port order; kept across opens.
std::vector<Port>& ports();

}  // namespace fake_sequencer
