/*
 * Owns devices whose close WinMM refused: a retry passes a zero limit to both steps, and a device
 * is freed only once its stop and then its close have succeeded.
 */
#include "platform/midi/winmm/winmm_held_devices.h"

#include <algorithm>

namespace midi {

WinmmHeldDevices::~WinmmHeldDevices()
{
    for (std::unique_ptr<WinmmDevice>& device : devices)
        static_cast<void>(device.release());
}

void WinmmHeldDevices::keep(std::unique_ptr<WinmmDevice> device)
{
    devices.push_back(std::move(device));
}

void WinmmHeldDevices::closeAgain()
{
    std::erase_if(devices, [](std::unique_ptr<WinmmDevice>& device) {
        return device->stop(0) && device->close(0) == success;
    });
}

}  // namespace midi
