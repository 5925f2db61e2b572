#pragma once

#include "bench/pacing_figures.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

// One whole update through the real window, on the real clock, against the simulated port.
struct WindowRun {
    bool completed = false;                // the completion box came, and nothing else
    QString otherBox;                      // the box that came instead, if any
    std::uint64_t updateMicroseconds = 0;  // Update pressed
    std::uint64_t boxMicroseconds = 0;     // completion box shown
    std::vector<SentChunk> chunks;
    std::vector<std::uint8_t> received;
    std::uint64_t cpuMicroseconds = 0;  // user + system, Update to the box
    std::uint64_t windowThreadCpuMicroseconds = 0;
    std::uint64_t notices = 0;  // wake-ups of the window, Update to the box
    std::uint64_t timers = 0;
    std::uint64_t processAllocations = 0;  // Update to the box
    std::uint64_t windowThreadAllocations = 0;
    long peakResidentKilobytes = 0;  // at the box, before the recordings are copied out
};

// Needs a QApplication. Presses Update, answers the completion box and leaves with Exit; gives
// up when no box has come within `limit`.
[[nodiscard]] WindowRun RunWindow(std::chrono::milliseconds limit);
