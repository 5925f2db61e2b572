/*
 * Presents WinMM's outputs as an indexed list and opens ports from it. The count call takes a
 * snapshot that the capability and open calls index, so it has to come first: until then the list
 * is empty and both answer errorBadDevice. Opening reads the devices afresh and looks the
 * snapshot's entry up among them, because a WinMM index may have moved since.
 */
#include "platform/midi/winmm/winmm_output_service.h"

#include "platform/midi/listed_device.h"
#include "platform/midi/winmm/winmm_detail.h"
#include "platform/midi/winmm/winmm_output_port.h"

namespace midi {

WinmmOutputService::WinmmOutputService(WinmmCalls& winmm) : calls(winmm) {}

std::vector<WinmmOutputService::Listed> WinmmOutputService::readDevices(std::uint32_t count)
{
    std::vector<Listed> devices(count);
    // Each result is stored beside its capabilities, so a device that cannot be read keeps its
    // slot and later ones keep their WinMM index.
    for (std::uint32_t deviceId = 0; deviceId < count; ++deviceId)
        devices[deviceId].read = calls.deviceCaps(deviceId, devices[deviceId].caps);
    return devices;
}

std::uint32_t WinmmOutputService::deviceCount()
{
    listed = readDevices(calls.deviceCount());
    // The mapper follows the devices, so that a device keeps its WinMM index.
    if (!listed.empty()) {
        Listed mapper;
        mapper.read = calls.deviceCaps(winmmMapper, mapper.caps);
        listed.push_back(std::move(mapper));
    }
    return static_cast<std::uint32_t>(listed.size());
}

Result WinmmOutputService::deviceCaps(std::uint32_t index, DeviceCaps& caps)
{
    if (index >= listed.size())
        return errorBadDevice;
    if (listed[index].read == success)
        caps = listed[index].caps;
    return listed[index].read;
}

Result WinmmOutputService::open(std::uint32_t index, OutputCallback callback, void* instance,
                                std::unique_ptr<OutputPort>& port)
{
    if (index >= listed.size())
        return errorBadDevice;
    // Else WinMM keeps the device busy until the program ends.
    held.closeAgain();
    std::uint32_t deviceId = winmmMapper;
    // The last entry is the mapper: with two devices the list has three entries, and index 2 gives
    // 3 < 3, so winmmMapper stands and no search is made.
    if (index + 1 < listed.size()) {
        std::vector<std::string> names = namesOf(listed);
        // The fresh list has no mapper, so the two lists compare device for device.
        names.pop_back();  // the mapper
        const std::optional<std::uint32_t> found =
            findListedDevice(names, index, namesOf(readDevices(calls.deviceCount())));
        if (!found)
            return errorDeviceGone;
        deviceId = *found;
    }
    return WinmmOutputPort::open(calls, held, deviceId, callback, instance, port);
}

PortDetail WinmmOutputService::openDetail(std::uint32_t index, Result failed) const
{
    // As listed: the device the port list showed.
    PortDetail detail = winmmDetail(calls, index + 1 < listed.size() ? index : winmmMapper, failed,
                                    servedByMidiServices(calls), !held.empty());
    if (index < listed.size())
        detail.port.name = listed[index].caps.name;
    return detail;
}

}  // namespace midi
