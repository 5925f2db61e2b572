/*
 * Maps a device's numbers to one byte of a device node and locks that byte, so programs exclude
 * each other only when they derive the same slot. The lock lasts as long as the descriptor that
 * take() moves into the DeviceLock.
 */
#include "platform/midi/alsa/alsa_device_lock.h"

#include "platform/midi/alsa/alsa_chunk_writer.h"

#include <fcntl.h>

#include <cerrno>

namespace midi {

LockSlot cardDeviceSlot(int card, int device)
{
    return {"/dev/snd/controlC" + std::to_string(card), device};
}

// Client 20, port 3 gives byte 5123.
LockSlot sequencerPortSlot(int client, int port)
{
    // A client has at most 256 ports.
    return {"/dev/snd/seq", static_cast<off_t>(client) * 256 + port};
}

Result DeviceLock::take(const LockSlot& slot, std::optional<DeviceLock>& lock, SystemError& error)
{
    // Never created, and not passed on to the programs we start (the instructions' viewer).
    platform::FileDescriptor node(
        ::open(slot.node.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!node.isOpen())
        return openResult(-errno, error);
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = slot.byte;
    range.l_len = 1;
    if (fcntl(node.get(), F_OFD_SETLK, &range) < 0) {
        // Kept at once, as later calls may change errno.
        const int refused = errno;
        if (refused != EAGAIN && refused != EACCES)
            return openResult(-refused, error);
        error = {-refused, "another program is sending to this device"};
        return errorAllocated;
    }
    lock.emplace(DeviceLock(std::move(node)));
    return success;
}

}  // namespace midi
