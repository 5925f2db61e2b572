#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _snd_rawmidi snd_rawmidi_t;

// Collects what comes back on a rawmidi input: the MIDI In end of the loop-back cable.
class LoopbackReader {
public:
    // Empty `error` on success.
    LoopbackReader(const std::string& device, std::string& error);
    ~LoopbackReader();
    LoopbackReader(const LoopbackReader&) = delete;
    LoopbackReader& operator=(const LoopbackReader&) = delete;

    // Waits until `count` bytes have come or nothing more came for `quiet`; returns them.
    [[nodiscard]] std::vector<std::uint8_t> collect(std::size_t count, int quietMilliseconds);
    void discard();

private:
    void run();

    snd_rawmidi_t* input = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
    std::thread reader;
};
