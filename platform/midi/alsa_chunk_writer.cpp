/*
 * Shared helpers for ALSA output: one folds negative errno values into the ports' result codes,
 * the other waits on descriptors so that a cancel descriptor can end the wait.
 */
#include "platform/midi/alsa_chunk_writer.h"

#include <cerrno>

namespace midi {

Result openResult(int alsaError)
{
    switch (alsaError) {
    case -EBUSY:
        return errorAllocated;
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
        return errorBadDevice;
    case -ENOMEM:
        return errorNoMemory;
    default:
        return errorGeneric;
    }
}

WaitResult waitOrCancel(std::vector<pollfd>& fds, int cancelFd, const timespec* timeout)
{
    // cancelFd goes last in a copy, so the caller's indices still match when revents are copied
    // back.
    std::vector<pollfd> all = fds;
    all.push_back({cancelFd, POLLIN, 0});
    int ready = 0;
    do
        ready = ppoll(all.data(), all.size(), timeout, nullptr);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return WaitResult::failed;
    if ((all.back().revents & POLLIN) != 0)
        return WaitResult::cancelled;
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].revents = all[i].revents;
    return ready == 0 ? WaitResult::timeout : WaitResult::event;
}

}  // namespace midi
