#pragma once

#include "platform/midi/winmm/winmm_device.h"

#include <memory>
#include <vector>

namespace midi {

// Devices whose close WinMM refused, with everything it may still reach: closed again before
// the next open, since WinMM keeps the port busy until then, and never freed while it holds them.
class WinmmHeldDevices {
public:
    WinmmHeldDevices() = default;
    // What is still held is left to WinMM (leaked).
    ~WinmmHeldDevices();
    WinmmHeldDevices(const WinmmHeldDevices&) = delete;
    WinmmHeldDevices& operator=(const WinmmHeldDevices&) = delete;

    void keep(std::unique_ptr<WinmmDevice> device);
    // Closes, without waiting, those that WinMM lets go of now.
    void closeAgain();
    [[nodiscard]] bool empty() const { return devices.empty(); }

private:
    std::vector<std::unique_ptr<WinmmDevice>> devices;
};

}  // namespace midi
