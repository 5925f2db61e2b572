#pragma once

#include "platform/midi/alsa/alsa_rawmidi_status.h"
#include "platform/midi/output_service.h"

#include <optional>
#include <string>
#include <vector>

namespace midi {

// The MIDI outputs of the ALSA sequencer: every port of another client that can be written
// to and connected to, in the sequencer's order. A port that is a card's MIDI device is
// opened as rawmidi when it is free, else through the sequencer.
class AlsaOutputService final : public OutputService {
public:
    AlsaOutputService();

    // Lists the ports anew; deviceCaps and open refer to this list until the next call.
    [[nodiscard]] std::uint32_t deviceCount() override;
    [[nodiscard]] Result deviceCaps(std::uint32_t index, DeviceCaps& caps) override;
    // Opens the port listed at `index` where it is now: errorDeviceGone when it is not there
    // any more or cannot be told from another (see findListedPort); errorAllocated while
    // another program sends to its device (see DeviceLock).
    [[nodiscard]] Result open(std::uint32_t index, OutputCallback callback, void* instance,
                              std::unique_ptr<OutputPort>& port) override;
    // The port the last open() looked at, with the path it last tried, and what ALSA said.
    [[nodiscard]] PortDetail openDetail(std::uint32_t index, Result failed) const override;

    struct Device {
        DeviceCaps caps;
        int client = 0;
        int port = 0;
        std::optional<RawmidiAddress> rawmidi;  // the device behind a card's port
    };

private:
    [[nodiscard]] static std::vector<Device> listDevices();

    std::vector<Device> devices;
    PortDetail lastOpen;
};

}  // namespace midi
