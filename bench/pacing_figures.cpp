/*
 * Turns the times at which chunks were handed over into figures in milliseconds. Running sums of
 * the pacing windows make the planned length of any run of chunks a single subtraction, which the
 * too-fast search and the lateness figures both use. A transfer without chunks gives the default
 * figures.
 */
#include "bench/pacing_figures.h"

#include "transmit/syx_transmitter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// Nearest-rank percentile, always one of the values: for a share of 0.5, five values give rank 3
// and four give rank 2. The vector is a copy because nth_element reorders it.
double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    const double size = static_cast<double>(values.size());
    const auto rank = static_cast<std::size_t>(std::ceil(share * size));
    const std::size_t index = std::clamp<std::size_t>(rank, 1, values.size()) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

}  // namespace

PacingFigures MeasurePacing(const std::vector<SentChunk>& chunks, std::uint64_t endMicroseconds,
                            std::int32_t firstPauseMs)
{
    PacingFigures figures;
    const std::size_t count = chunks.size();
    if (count == 0)
        return figures;

    // Window i runs from chunk i to the next chunk, or to the end for the last one.
    std::vector<double> starts(count + 1);
    std::vector<double> windowSums(count + 1, 0.0);  // sum of windows 0 .. i-1
    for (std::size_t i = 0; i < count; ++i) {
        starts[i] = static_cast<double>(chunks[i].microseconds) / 1000.0;
        const double window =
            SYXTransmitter::ChunkTime(chunks[i].length) + (i == 0 ? firstPauseMs : 0);
        windowSums[i + 1] = windowSums[i] + window;
    }
    starts[count] = static_cast<double>(endMicroseconds) / 1000.0;
    figures.idealMs = windowSums[count];

    // The last run, of every chunk, is the whole transfer against the ideal schedule.
    std::vector<std::size_t> runs;
    // Strictly less, because the full count is added below: 10 chunks give the runs 1 and 10, not
    // 10 twice.
    for (const std::size_t k : std::array<std::size_t, 3>{1, 10, 100}) {
        if (k < count)
            runs.push_back(k);
    }
    runs.push_back(count);
    for (const std::size_t k : runs) {
        double worst = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + k <= count; ++i) {
            // Two chunks sent 99 ms apart with a window of 100 ms give -1, which is 1 ms too fast.
            const double slack = (starts[i + k] - starts[i]) - (windowSums[i + k] - windowSums[i]);
            worst = std::min(worst, slack);
        }
        figures.tooFast.push_back({static_cast<std::uint32_t>(k), worst});
    }

    std::vector<double> lateness(count);
    for (std::size_t i = 0; i < count; ++i)
        lateness[i] = (starts[i + 1] - starts[i]) - (windowSums[i + 1] - windowSums[i]);
    figures.latenessMedianMs = Percentile(lateness, 0.5);
    figures.latenessP99Ms = Percentile(lateness, 0.99);
    figures.latenessMaxMs = *std::max_element(lateness.begin(), lateness.end());
    return figures;
}
