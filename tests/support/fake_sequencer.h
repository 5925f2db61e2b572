#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Stands in for alsa-lib's sequencer calls that the sequencer writer makes, so a test can run
// it without a kernel: one destination port whose device can go away on cue. A test binary
// links this in place of alsa-lib; calls come from one thread.
namespace fake_sequencer {

struct Event {
    int destClient;
    int destPort;
    std::vector<std::uint8_t> bytes;
};

struct State {
    bool connected = false;  // our connection to the destination exists
    int connectedClient = -1;
    int connectedPort = -1;
    // The device goes (its driver drops our connection) once this many events have been sent.
    std::optional<std::size_t> unplugAfterEvents;
    // Or this long after each event is sent, as the kernel sees a USB device go some time after
    // its driver's buffer has emptied.
    std::optional<std::chrono::milliseconds> unplugAfterLastEvent;
    std::optional<std::chrono::steady_clock::time_point> unplugAt;
    std::vector<Event> events;
    bool open = false;
};

// Cleared by each snd_seq_open.
State& state();

}  // namespace fake_sequencer
