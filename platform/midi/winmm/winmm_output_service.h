#pragma once

#include "platform/midi/output_service.h"
#include "platform/midi/winmm/winmm_calls.h"
#include "platform/midi/winmm/winmm_held_devices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace midi {

// The MIDI outputs of the Windows multimedia service (WinMM): its devices in its order, then,
// when there is at least one, the mapper (MIDI_MAPPER), which passes on to the device that
// the user's settings name. A device whose close WinMM refused is closed again at the next
// open.
class WinmmOutputService final : public OutputService {
public:
    explicit WinmmOutputService(WinmmCalls& winmm);

    // Lists the devices anew; deviceCaps and open refer to this list until the next call.
    [[nodiscard]] std::uint32_t deviceCount() override;
    [[nodiscard]] Result deviceCaps(std::uint32_t index, DeviceCaps& caps) override;
    // Opens the device listed at `index` where it is now: errorDeviceGone when it is not
    // there any more (see findListedDevice).
    [[nodiscard]] Result open(std::uint32_t index, OutputCallback callback, void* instance,
                              std::unique_ptr<OutputPort>& port) override;
    [[nodiscard]] PortDetail openDetail(std::uint32_t index, Result failed) const override;

    struct Listed {
        Result read = success;
        DeviceCaps caps;
    };

private:
    [[nodiscard]] std::vector<Listed> readDevices(std::uint32_t count);

    WinmmCalls& calls;
    std::vector<Listed> listed;  // the devices, then the mapper
    WinmmHeldDevices held;
};

}  // namespace midi
