#include "platform/midi/alsa/alsa_chunk_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace midi {

SystemError alsaSystemError(long alsaError)
{
    // strerror_r, not snd_strerror: this runs on a port's thread too, and the two agree for
    // errnos, which are all that the calls used here return.
    char buffer[128];
    return {alsaError, strerror_r(static_cast<int>(-alsaError), buffer, sizeof buffer)};
}

Result ChunkWriter::fail(Result result, long alsaError)
{
    failed = alsaError != 0 ? alsaSystemError(alsaError) : resultError(result);
    return result;
}

Result openResult(int alsaError, SystemError& error)
{
    error = alsaSystemError(alsaError);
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
    // On the stack: this runs several times a chunk on the port's thread. ALSA hands out one
    // or two descriptors for a handle.
    std::array<pollfd, 8> all{};
    if (fds.size() >= all.size())
        return WaitResult::failed;
    std::copy(fds.begin(), fds.end(), all.begin());
    pollfd& cancel = all[fds.size()];
    cancel = {cancelFd, POLLIN, 0};
    int ready = 0;
    do
        ready = ppoll(all.data(), fds.size() + 1, timeout, nullptr);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return WaitResult::failed;
    if ((cancel.revents & POLLIN) != 0)
        return WaitResult::cancelled;
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].revents = all[i].revents;
    return ready == 0 ? WaitResult::timeout : WaitResult::event;
}

WaitResult waitUntilOrCancel(std::chrono::steady_clock::time_point until, int cancelFd)
{
    std::vector<pollfd> none;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
        const timespec pause{static_cast<time_t>(left.count() / 1'000'000'000),
                             static_cast<long>(left.count() % 1'000'000'000)};
        const WaitResult waited = waitOrCancel(none, cancelFd, &pause);
        if (waited != WaitResult::timeout)
            return waited;
    }
    return WaitResult::timeout;
}

}  // namespace midi
