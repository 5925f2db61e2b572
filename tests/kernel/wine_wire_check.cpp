// Checks the cable of the wine VM test against the transmitter's schedule: the wire holds the
// driver's port select (F5 01), then the first BYTES of the image chunk by chunk, each framed
// as wine frames it (F0 before a chunk that does not start with one, F7 after one that does not
// end with one), and no chunk came faster than the pacing allows.
// Usage: wine_wire_check IMAGE WIRE TIMES BYTES WHOLE
//        TIMES: a line "SECONDS TOTAL" for each piece that arrived, TOTAL the bytes so far;
//        WHOLE 1: nothing may follow the image.
#include "support/pacing_schedule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The emulated cable may deliver any one chunk a few milliseconds late, the first one too.
constexpr double mostAhead = -10;

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Arrival {
    double seconds;
    std::size_t total;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: wine_wire_check IMAGE WIRE TIMES BYTES WHOLE\n");
        return 2;
    }
    const std::string data = readFile(argv[1]).substr(0, std::strtoull(argv[4], nullptr, 10));
    const std::string got = readFile(argv[2]);
    const bool whole = std::string(argv[5]) == "1";
    std::vector<Arrival> arrived;
    {
        std::ifstream times(argv[3]);
        Arrival arrival{};
        while (times >> arrival.seconds >> arrival.total)
            arrived.push_back(arrival);
    }

    const std::vector<ScheduledChunk> schedule = PacingSchedule(data.size());
    std::string expected = "\xF5\x01";
    std::vector<std::size_t> starts;  // where each chunk starts on the wire
    for (const ScheduledChunk& chunk : schedule) {
        const std::string bytes = data.substr(chunk.offset, chunk.length);
        starts.push_back(expected.size());
        if (bytes.front() != '\xF0')
            expected += '\xF0';
        expected += bytes;
        if (bytes.back() != '\xF7')
            expected += '\xF7';
    }
    if (got.compare(0, expected.size(), expected) != 0) {
        std::size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at])
            ++at;
        std::printf("FAIL: the wire differs from the framed image at byte %zu\n", at);
        return 1;
    }
    if (whole && got.size() > expected.size()) {
        std::printf("FAIL: the wire holds %zu bytes after the image\n",
                    got.size() - expected.size());
        return 1;
    }

    // Offsets rise, so each arrival is found from where the last one was.
    std::size_t piece = 0;
    const auto arrivalOf = [&](std::size_t offset) {
        while (piece + 1 < arrived.size() && arrived[piece].total <= offset)
            ++piece;
        return arrived[piece].seconds;
    };
    // Measured from the first chunk, so a pace that runs fast adds up over the transfer.
    const double first = arrivalOf(starts[0]);
    double worst = 1e9;
    double late = 0;
    for (std::size_t k = 1; k < starts.size(); ++k) {
        late = (arrivalOf(starts[k]) - first) * 1000 - static_cast<double>(schedule[k].earliest);
        worst = std::min(worst, late);
    }
    std::printf(
        "the wire holds the first %zu bytes of the image in %zu chunks, framed as wine frames "
        "them; (arrival - ideal schedule) from the first chunk: worst %.1f ms, last chunk "
        "%.1f ms\n",
        data.size(), starts.size(), worst, late);
    if (worst < mostAhead) {
        std::printf("FAIL: the chunks arrived faster than the pacing allows\n");
        return 1;
    }
    return 0;
}
