// Stands in for the device lock beside fake_sequencer: every device is free. The lock itself
// is tested on its own.
#include "platform/midi/alsa/alsa_device_lock.h"

namespace midi {

LockSlot cardDeviceSlot(int, int)
{
    return {};
}

LockSlot sequencerPortSlot(int, int)
{
    return {};
}

Result DeviceLock::take(const LockSlot&, std::optional<DeviceLock>& lock, SystemError&)
{
    lock.emplace(DeviceLock(platform::FileDescriptor(-1)));
    return success;
}

}  // namespace midi
