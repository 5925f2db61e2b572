#pragma once

#include "platform/midi/output_service.h"

#include <cstdint>

namespace midi {

// The MIDI outputs of the Windows multimedia service (WinMM): its devices in its order, then,
// when there is at least one, the mapper (MIDI_MAPPER), which passes on to the device that
// the user's settings name.
class WinmmOutputService final : public OutputService {
public:
    // Counts the devices anew; deviceCaps and open refer to this count until the next call.
    [[nodiscard]] std::uint32_t deviceCount() override;
    [[nodiscard]] Result deviceCaps(std::uint32_t index, DeviceCaps& caps) override;
    [[nodiscard]] Result open(std::uint32_t index, OutputCallback callback, void* instance,
                              std::unique_ptr<OutputPort>& port) override;

private:
    std::uint32_t devices = 0;
};

}  // namespace midi
