#pragma once

#include "platform/midi/output_service.h"

#include <cstdint>
#include <optional>
#include <string>

// A port the window would offer, and where it lives in the sequencer and among the cards.
struct KernelPort {
    std::uint32_t index = 0;  // in the service's list
    std::string name;
    int client = 0;
    int port = 0;
    int card = 0;
};

// The hardware port of the service's list with that name.
[[nodiscard]] std::optional<KernelPort> findPort(midi::OutputService& service,
                                                 const std::string& name);
// The rawmidi device behind the port, as "hw:CARD,DEVICE,SUBDEVICE".
[[nodiscard]] std::string rawmidiName(const KernelPort& port);
// 0 when the port's rawmidi output can be had right now (it is exclusive), else the error.
[[nodiscard]] int tryRawmidiOutput(const KernelPort& port);
[[nodiscard]] bool sequencerClientExists(const char* name);
