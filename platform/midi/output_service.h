#pragma once

#include "platform/midi/output_port.h"
#include "platform/midi/port_detail.h"
#include "platform/midi/result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace midi {

enum class Technology { hardwarePort, synthesizer, mapper, other };

struct DeviceCaps {
    std::string name;
    Technology technology = Technology::other;
};

// The MIDI output devices of the machine, addressed by index from 0.
class OutputService {
public:
    virtual ~OutputService() = default;

    [[nodiscard]] virtual std::uint32_t deviceCount() = 0;
    [[nodiscard]] virtual Result deviceCaps(std::uint32_t index, DeviceCaps& caps) = 0;
    // On success `port` holds the open port; on failure it is left empty. `index` is a place
    // in the list as deviceCount last made it; a device renumbered since is looked for again,
    // and open refuses one it cannot tell from another: ALSA knows the port by its client:port
    // and name (the one at the listed address with the listed name, else the only one of that
    // name where only one was listed), WinMM, which has names and indices only, by its name and
    // its place among the devices of that name (see findListedDevice).
    [[nodiscard]] virtual Result open(std::uint32_t index, OutputCallback callback, void* instance,
                                      std::unique_ptr<OutputPort>& port) = 0;
    // After open(index) failed with `failed`: where the port led and what the system said.
    [[nodiscard]] virtual PortDetail openDetail(std::uint32_t index, Result failed) const
    {
        static_cast<void>(index);
        return {{}, resultError(failed)};
    }
};

// The platform's own MIDI output service.
std::unique_ptr<OutputService> makeSystemOutputService();

}  // namespace midi
