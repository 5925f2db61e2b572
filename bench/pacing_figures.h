#pragma once

#include <cstdint>
#include <vector>

// How closely a transfer kept its schedule, from the times the chunks were handed to the port.
struct PacingFigures {
    struct Window {
        std::uint32_t chunks;  // k consecutive pacing windows
        double worstMs;        // smallest (elapsed - sum of their windows); below 0 is too fast
    };

    double idealMs = 0;           // sum of every chunk's pacing window
    std::vector<Window> tooFast;  // for k = 1, 10, 100 and all, where the transfer has that many
    double latenessMedianMs = 0;  // elapsed - pacing window, per chunk
    double latenessP99Ms = 0;
    double latenessMaxMs = 0;
};

struct SentChunk {
    std::uint32_t length;
    std::uint64_t microseconds;  // when it was handed to the port
};

// `endMicroseconds` is when the transfer was declared complete: the end of the last chunk's
// window. `firstPauseMs` is the extra wait after the first chunk.
[[nodiscard]] PacingFigures MeasurePacing(const std::vector<SentChunk>& chunks,
                                          std::uint64_t endMicroseconds, std::int32_t firstPauseMs);
