// Checks each transfer that the PipeWire VM test put on the wire: its bytes are the image's first
// BYTES (after the driver's port select, F5 01, if it sent one), the wire was quiet for the
// first pause after the first chunk, and no later chunk started before the transmitter's
// schedule let it go; prints the transfer's times.
// Usage: pipewire_wire_check IMAGE BYTES WIRE TIMES MARKS
//        TIMES: a line "SECONDS TOTAL" for each piece that arrived, TOTAL the bytes so far;
//        MARKS: a line "NAME OFFSET" where each transfer begins on the wire.
#include "kernel/recorded_wire.h"
#include "support/pacing_schedule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One millisecond: the transmitter's clock counts whole ones; two more for the time between a
// hand-over and the wire, which an earlier chunk may have taken and a later one not (seen: up
// to 1.8 ms in all). A chunk sent without its wait would be 20 ms early.
constexpr double mostAhead = -3;
// The pause counts from the first chunk's completion report, which comes once the driver's
// buffer has emptied, on the transmitter's whole-millisecond clock: less one millisecond, and
// less the UART's 16-byte FIFO, which may still be sending then (1.4 ms at the VM's 115,200 baud).
constexpr double shortestPause = SYXTransmitter::firstChunkPause - 1 - 1.4;

class Wire {
public:
    explicit Wire(const char* times) : pieces(readWireTimes(times)) {}

    // When the byte at `offset` of the wire came, in ms: with the first piece that held it.
    [[nodiscard]] double arrival(std::size_t offset) const
    {
        const auto held = std::upper_bound(
            pieces.begin(), pieces.end(), offset,
            [](std::size_t at, const WirePiece& piece) { return at < piece.total; });
        return held == pieces.end() ? 1e12 : held->seconds * 1000;
    }

private:
    std::vector<WirePiece> pieces;
};

// The transfer on the wire from `begin`; false when it fails a check.
bool checkTransfer(const std::string& name, const std::string& image, const std::string& segment,
                   std::size_t begin, const Wire& wire)
{
    if (segment != image) {
        std::size_t at = 0;
        while (at < segment.size() && at < image.size() && segment[at] == image[at])
            ++at;
        std::printf(
            "FAIL: %s: the wire holds %zu bytes, the image %zu; they differ from byte %zu\n",
            name.c_str(), segment.size(), image.size(), at);
        return false;
    }
    const std::vector<ScheduledChunk> schedule = PacingSchedule(image.size());
    if (schedule.size() < 2)
        return true;
    const auto startOf = [&](std::size_t k) { return wire.arrival(begin + schedule[k].offset); };
    // Each chunk against the earliest of those before it, from the second chunk on: a chunk that
    // came late to the wire, after its hand-over, moves no later chunk's window.
    double worst = 1e9;
    double earliest = 0;
    std::vector<double> gaps;
    for (std::size_t k = 2; k < schedule.size(); ++k) {
        const double late = startOf(k) - startOf(1) -
                            static_cast<double>(schedule[k].earliest - schedule[1].earliest);
        worst = std::min(worst, late - earliest);
        earliest = std::min(earliest, late);
        gaps.push_back(startOf(k) - startOf(k - 1));
    }
    std::sort(gaps.begin(), gaps.end());
    const double first = startOf(0);
    const double last = wire.arrival(begin + image.size() - 1);
    const auto ideal = static_cast<double>(schedule.back().earliest);
    const double pause = startOf(1) - wire.arrival(begin + schedule[0].length - 1);
    std::printf("%s: %zu bytes in %zu chunks, first to last byte %.1f ms, schedule %.0f ms (%.4f); "
                "chunk start to "
                "start, median %.2f ms; (start - schedule) at worst %.1f ms\n",
                name.c_str(), image.size(), schedule.size(), last - first, ideal,
                (last - first) / ideal, gaps.empty() ? 0 : gaps[(gaps.size() - 1) / 2],
                schedule.size() > 2 ? worst : 0);
    std::printf("%s: after the first chunk the wire was quiet %.1f ms (start to start %.1f ms, "
                "window %lld ms)\n",
                name.c_str(), pause, startOf(1) - first,
                static_cast<long long>(schedule[1].earliest));
    bool ok = true;
    if (pause < shortestPause) {
        std::printf("FAIL: %s: the wire was quiet only %.1f ms after the first chunk\n",
                    name.c_str(), pause);
        ok = false;
    }
    if (schedule.size() > 2 && worst < mostAhead) {
        std::printf("FAIL: %s: a chunk started on the wire before the pacing let it go\n",
                    name.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: pipewire_wire_check IMAGE BYTES WIRE TIMES MARKS\n");
        return 2;
    }
    std::string image = readFile(argv[1]);
    if (const auto bytes = std::strtoull(argv[2], nullptr, 10); bytes != 0)
        image.resize(std::min<std::size_t>(bytes, image.size()));
    const std::string got = readFile(argv[3]);
    const Wire wire(argv[4]);
    std::vector<std::pair<std::string, std::size_t>> marks;
    {
        std::ifstream in(argv[5]);
        std::string name;
        std::size_t offset = 0;
        while (in >> name >> offset)
            marks.emplace_back(name, offset);
    }
    bool ok = true;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        std::size_t begin = std::min(marks[m].second, got.size());
        const std::size_t end =
            m + 1 < marks.size() ? std::min(marks[m + 1].second, got.size()) : got.size();
        if (got.compare(begin, 2, "\xF5\x01") == 0)
            begin += 2;
        ok = checkTransfer(marks[m].first, image, got.substr(begin, end - std::min(begin, end)),
                           begin, wire) &&
             ok;
    }
    if (marks.size() != 2) {
        std::printf("FAIL: expected 2 transfers on the wire, found %zu\n", marks.size());
        ok = false;
    }
    return ok ? 0 : 1;
}
