/*
 * Gathers bytes from a rawmidi input on a background thread while the test waits for them. run
 * appends each read to bytes and collect copies them out, both under mutex. The bytes stay until
 * discard clears them, so a later collect returns the earlier ones too.
 */
#include "tests/kernel/loopback_reader.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <poll.h>

LoopbackReader::LoopbackReader(const std::string& device, std::string& error)
{
    const int opened = snd_rawmidi_open(&input, nullptr, device.c_str(), SND_RAWMIDI_NONBLOCK);
    if (opened < 0) {
        error = snd_strerror(opened);
        input = nullptr;
        return;
    }
    reader = std::thread(&LoopbackReader::run, this);
}

LoopbackReader::~LoopbackReader()
{
    // The thread must be joined before the input closes, since run still reads from it.
    stop = true;
    if (reader.joinable())
        reader.join();
    if (input != nullptr)
        snd_rawmidi_close(input);
}

void LoopbackReader::run()
{
    pollfd fds[4];
    const int count = snd_rawmidi_poll_descriptors(input, fds, 4);
    std::uint8_t buffer[1024];
    while (!stop) {
        // The 50 ms timeout bounds how long a quiet input can keep the destructor waiting.
        if (poll(fds, static_cast<nfds_t>(count), 50) <= 0)
            continue;
        const ssize_t got = snd_rawmidi_read(input, buffer, sizeof buffer);
        if (got > 0) {
            std::lock_guard lock(mutex);
            bytes.insert(bytes.end(), buffer, buffer + got);
        } else if (got < 0 && got != -EAGAIN) {
            return;
        }
    }
}

std::vector<std::uint8_t> LoopbackReader::collect(std::size_t count, int quietMilliseconds)
{
    std::size_t seen = 0;
    auto lastChange = std::chrono::steady_clock::now();
    while (true) {
        {
            std::lock_guard lock(mutex);
            // The result isn't cut at count: asking for 10 when 12 have come returns 12.
            if (bytes.size() >= count)
                return bytes;
            if (bytes.size() != seen) {
                seen = bytes.size();
                lastChange = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastChange >
                       std::chrono::milliseconds(quietMilliseconds)) {
                return bytes;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void LoopbackReader::discard()
{
    std::lock_guard lock(mutex);
    bytes.clear();
}
