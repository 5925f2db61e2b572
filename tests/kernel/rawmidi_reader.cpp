/*
 * Opens a rawmidi input and reads it on a thread of its own, which appends the bytes, and a
 * running total with its time, under one mutex. collect() and arrivals() copy them out under that
 * mutex while the reading goes on. close() joins the thread before it lets the handle go, as the
 * thread uses the handle until it ends.
 */
#include "kernel/rawmidi_reader.h"

#include <alsa/asoundlib.h>

#include <poll.h>

RawmidiReader::RawmidiReader(const std::string& device, std::size_t bufferBytes, std::string& error)
{
    int result = snd_rawmidi_open(&input, nullptr, device.c_str(), SND_RAWMIDI_NONBLOCK);
    if (result == 0 && bufferBytes != 0) {
        snd_rawmidi_params_t* params = nullptr;
        snd_rawmidi_params_alloca(&params);
        result = snd_rawmidi_params_current(input, params);
        if (result == 0)
            result = snd_rawmidi_params_set_buffer_size(input, params, bufferBytes);
        if (result == 0)
            result = snd_rawmidi_params(input, params);
    }
    if (result < 0) {
        error = device + ": " + snd_strerror(result);
        if (input != nullptr)
            snd_rawmidi_close(input);
        input = nullptr;
        return;
    }
    // Started last, with `input` ready: a failed open returned above, so close() then finds no
    // thread and no handle.
    reader = std::thread(&RawmidiReader::run, this);
}

RawmidiReader::~RawmidiReader()
{
    close();
}

void RawmidiReader::close()
{
    stop = true;
    if (reader.joinable())
        reader.join();
    if (input != nullptr)
        snd_rawmidi_close(input);
    input = nullptr;
}

void RawmidiReader::run()
{
    pollfd fds[4];
    const int count = snd_rawmidi_poll_descriptors(input, fds, 4);
    std::uint8_t buffer[4096];
    while (!stop) {
        // The 50 ms limit lets a thread on a silent cable see `stop`, so close() is not held up by
        // a missing byte.
        if (poll(fds, static_cast<nfds_t>(count), 50) <= 0)
            continue;
        const ssize_t got = snd_rawmidi_read(input, buffer, sizeof buffer);
        if (got > 0) {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex);
            bytes.insert(bytes.end(), buffer, buffer + got);
            // The total counts this piece too: reads of 3 and then 5 bytes note 3 and 8.
            arrived.push_back({now, bytes.size()});
        } else if (got < 0 && got != -EAGAIN) {
            return;
        }
    }
}

std::vector<std::uint8_t> RawmidiReader::collect(std::size_t count, std::chrono::milliseconds quiet)
{
    std::size_t seen = 0;
    auto lastChange = std::chrono::steady_clock::now();
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (bytes.size() >= count)
                return bytes;
            // `quiet` runs from the last growth seen here, or from the call itself when nothing
            // came.
            if (bytes.size() != seen) {
                seen = bytes.size();
                lastChange = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastChange > quiet) {
                return bytes;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<RawmidiReader::Arrival> RawmidiReader::arrivals()
{
    std::lock_guard lock(mutex);
    return arrived;
}
