#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _snd_rawmidi snd_rawmidi_t;

// Collects what arrives on a rawmidi input (the far end of the cable), and when.
class RawmidiReader {
public:
    // How many bytes had arrived by `at`; noted after each read, so never early.
    struct Arrival {
        std::chrono::steady_clock::time_point at;
        std::size_t total;
    };

    // `bufferBytes` 0 keeps the driver's buffer. Empty `error` on success.
    RawmidiReader(const std::string& device, std::size_t bufferBytes, std::string& error);
    ~RawmidiReader();
    RawmidiReader(const RawmidiReader&) = delete;
    RawmidiReader& operator=(const RawmidiReader&) = delete;

    // Waits until `count` bytes have come or nothing more came for `quiet`; returns them.
    [[nodiscard]] std::vector<std::uint8_t> collect(std::size_t count,
                                                    std::chrono::milliseconds quiet);
    [[nodiscard]] std::vector<Arrival> arrivals();
    // Stops reading and lets the device go.
    void close();

private:
    void run();

    snd_rawmidi_t* input = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
    std::vector<Arrival> arrived;
    std::thread reader;
};
