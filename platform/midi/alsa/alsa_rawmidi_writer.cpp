#include "platform/midi/alsa/alsa_rawmidi_writer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace midi {
namespace {

// Writable only once the buffer is empty but for one byte (alsa-lib refuses the whole buffer),
// so a wait for POLLOUT is nearly the whole drain; the kernel's own drain would sleep 50 ms
// after every chunk on drivers without a drain hook. Active sensing off: closing must not
// send anything.
int configure(snd_rawmidi_t* output, std::size_t& bufferSize)
{
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca(&params);
    int error = snd_rawmidi_params_current(output, params);
    if (error < 0)
        return error;
    bufferSize = snd_rawmidi_params_get_buffer_size(params);
    error = snd_rawmidi_params_set_avail_min(output, params, bufferSize - 1);
    if (error < 0)
        return error;
    error = snd_rawmidi_params_set_no_active_sensing(output, params, 1);
    if (error < 0)
        return error;
    return snd_rawmidi_params(output, params);
}

// The last byte leaves within a byte's time on the wire (320 us at 31,250 baud).
constexpr timespec lastByteCheck{0, 320'000};

}  // namespace

Result RawmidiWriter::open(const std::string& device, std::unique_ptr<ChunkWriter>& writer,
                           SystemError& systemError)
{
    snd_rawmidi_t* output = nullptr;
    const int error = snd_rawmidi_open(nullptr, &output, device.c_str(), SND_RAWMIDI_NONBLOCK);
    if (error < 0)
        return openResult(error, systemError);
    std::size_t bufferSize = 0;
    const int configured = configure(output, bufferSize);
    if (configured < 0) {
        snd_rawmidi_close(output);
        return openResult(configured, systemError);
    }
    writer.reset(new RawmidiWriter(output, bufferSize));
    return success;
}

RawmidiWriter::RawmidiWriter(snd_rawmidi_t* output, std::size_t bufferSize)
    : handle(output),
      emptyAvail(bufferSize),
      pollFds(static_cast<std::size_t>(std::max(snd_rawmidi_poll_descriptors_count(output), 0)))
{
    const int filled =
        snd_rawmidi_poll_descriptors(handle, pollFds.data(), static_cast<unsigned>(pollFds.size()));
    pollFds.resize(static_cast<std::size_t>(std::max(filled, 0)));
}

RawmidiWriter::~RawmidiWriter()
{
    snd_rawmidi_close(handle);
}

Result RawmidiWriter::failure(long error)
{
    // A gone device answers every call with ENODEV; poll alone only says "error".
    if (error == 0) {
        snd_rawmidi_status_t* status = nullptr;
        snd_rawmidi_status_alloca(&status);
        error = snd_rawmidi_status(handle, status);
    }
    return fail(error == -ENODEV ? errorDeviceGone : errorGeneric, error);
}

WaitResult RawmidiWriter::waitWritable(int cancelFd)
{
    if (pollFds.empty())
        return WaitResult::failed;
    const WaitResult waited = waitOrCancel(pollFds, cancelFd, nullptr);
    if (waited != WaitResult::event)
        return waited;
    unsigned short revents = 0;
    if (snd_rawmidi_poll_descriptors_revents(handle, pollFds.data(),
                                             static_cast<unsigned>(pollFds.size()), &revents) < 0 ||
        (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return WaitResult::failed;
    return WaitResult::event;
}

Result RawmidiWriter::write(const std::uint8_t* bytes, std::uint32_t length, int cancelFd)
{
    const auto handedOver = std::chrono::steady_clock::now();
    const Result drained = drain(bytes, length, cancelFd);
    if (drained != success)
        return drained;
    // An empty buffer is not yet a delivered chunk: see presenceCheckAfter.
    switch (waitUntilOrCancel(handedOver + presenceCheckAfter, cancelFd)) {
    case WaitResult::timeout:
        break;
    case WaitResult::cancelled:
        return success;
    case WaitResult::event:
    case WaitResult::failed:
        return failure(0);
    }
    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca(&status);
    const int error = snd_rawmidi_status(handle, status);
    return error < 0 ? failure(error) : success;
}

Result RawmidiWriter::drain(const std::uint8_t* bytes, std::uint32_t length, int cancelFd)
{
    std::uint32_t sent = 0;
    while (true) {
        if (sent < length) {
            const ssize_t written = snd_rawmidi_write(handle, bytes + sent, length - sent);
            if (written > 0) {
                sent += static_cast<std::uint32_t>(written);
                continue;
            }
            if (written < 0 && written != -EAGAIN)
                return failure(written);
        }
        // Not yet empty: with everything written, this is the wait for the drain.
        switch (waitWritable(cancelFd)) {
        case WaitResult::event:
            if (sent == length)
                return waitEmpty(cancelFd);
            break;
        case WaitResult::cancelled:
            snd_rawmidi_drop(handle);
            return success;
        case WaitResult::timeout:
        case WaitResult::failed:
            return failure(0);
        }
    }
}

Result RawmidiWriter::waitEmpty(int cancelFd)
{
    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca(&status);
    std::vector<pollfd> none;
    while (true) {
        const int error = snd_rawmidi_status(handle, status);
        if (error < 0)
            return failure(error);
        if (snd_rawmidi_status_get_avail(status) >= emptyAvail)
            return success;
        switch (waitOrCancel(none, cancelFd, &lastByteCheck)) {
        case WaitResult::timeout:
            break;
        case WaitResult::cancelled:
            snd_rawmidi_drop(handle);
            return success;
        case WaitResult::event:
        case WaitResult::failed:
            return failure(0);
        }
    }
}

}  // namespace midi
