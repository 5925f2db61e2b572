#pragma once

#include "platform/file_descriptor.h"
#include "platform/midi/port_detail.h"
#include "platform/midi/result.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace midi {

// Where a device's lock is: one byte of a device node that every program allowed to use the
// device can open.
struct LockSlot {
    std::string node;
    off_t byte = 0;
};

// A card's MIDI device (all its subdevices): a byte of the card's control node.
[[nodiscard]] LockSlot cardDeviceSlot(int card, int device);
// A sequencer port with no card behind it: a byte of the sequencer's node.
[[nodiscard]] LockSlot sequencerPortSlot(int client, int port);

// Keeps two programs, of one user or of two, from sending to one device at once. An
// open-file-description lock on a device node: the kernel drops it with the descriptor, also
// when the program is killed, and no lock file is created in a shared folder where another
// user could put a link or a file of theirs in its place.
class DeviceLock {
public:
    // Fails with errorAllocated while another program holds it.
    [[nodiscard]] static Result take(const LockSlot& slot, std::optional<DeviceLock>& lock,
                                     SystemError& error);

private:
    explicit DeviceLock(platform::FileDescriptor held) : descriptor(std::move(held)) {}

    platform::FileDescriptor descriptor;
};

}  // namespace midi
