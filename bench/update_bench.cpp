// Runs one whole update through the real window against the simulated 31,250-baud port and
// reports how closely it kept the pacing schedule and what it cost the machine.
#include "bench/cycle_floor.h"
#include "bench/pacing_figures.h"
#include "bench/report.h"
#include "bench/timer_floor.h"
#include "bench/transmitter_run.h"
#include "bench/window_run.h"
#include "resources/load_resource_copy.h"
#include "support/pacing_schedule.h"
#include "transmit/syx_transmitter.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t laterChunk = SYXTransmitter::laterChunkSize;
constexpr std::int32_t firstChunkPause = SYXTransmitter::firstChunkPause;

// Targets.
constexpr double longestRatio = 1.005;
constexpr double mostTooFastMs = -1.0;  // one tick of the millisecond clock
constexpr double mostCpuPercent = 0.3;
constexpr double mostResidentMegabytes = 60.0;

// The floors the CPU figure is read against, each over this many wake-ups or chunks: fewer
// than 500 vary by a third between runs.
constexpr int floorWakeUps = 500;
// 10 bits a byte at 31,250 baud.
constexpr std::chrono::microseconds byteOnWire{320};

// A missing resource gives an empty image, which main treats as an error. The copy is released
// here in both cases, as free accepts null.
std::vector<std::uint8_t> LoadImage()
{
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(resourceApplicationImage, length, resourceTypeRawData);
    std::vector<std::uint8_t> image;
    if (copy != nullptr)
        image.assign(copy, copy + length);
    std::free(copy);
    return image;
}

// A run that sent nothing gives 0 instead of a division by zero.
double PerChunk(std::uint64_t count, std::size_t chunks)
{
    return chunks == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(chunks);
}

// getloadavg returns how many samples it filled in, so anything but 1 is a failure and is shown as
// -1.
double LoadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

}  // namespace

// Measures the update through the window, then the transmitter alone, then the two CPU floors, and
// prints the lot as a table and a JSON line.
int main(int argc, char** argv)
{
    // Has to happen before the QApplication is built, which reads the variable to pick its
    // platform. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::vector<std::uint8_t> image = LoadImage();
    if (image.empty()) {
        std::fputs("no application image built in\n", stderr);
        return 1;
    }
    // Worked out from the image size alone, so it can be held against what each run really sent.
    const auto expectedChunks = static_cast<std::uint32_t>(PacingSchedule(image.size()).size());
    // Twice the schedule and then some: a transfer that takes longer has stalled.
    const auto limit = std::chrono::milliseconds(
        2 * (firstChunkPause +
             static_cast<std::int64_t>(expectedChunks) * SYXTransmitter::ChunkTime(laterChunk)) +
        30'000);

    // The measurements follow one another because CPU time is read for the whole process: two at
    // once would each be charged with the other's work.
    const WindowRun window = RunWindow(limit);
    const TransmitterRun direct = RunTransmitter(image);
    const auto chunkPeriod = std::chrono::milliseconds(SYXTransmitter::ChunkTime(laterChunk));
    const double wakeUpMicroseconds = TimerWakeUpCpuMicroseconds(chunkPeriod, floorWakeUps);
    // The wire time is the chunk's length times 320 us, so 100 bytes would take 32 ms. The rest of
    // the chunk period is spent waiting on the timer.
    const double cycleMicroseconds =
        NoticeTimerCycleCpuMicroseconds(laterChunk * byteOnWire, chunkPeriod, floorWakeUps);

    // The moment the box appeared closes the last chunk's window, so any delay in showing it
    // counts as lateness of that chunk.
    const PacingFigures pacing =
        MeasurePacing(window.chunks, window.boxMicroseconds, firstChunkPause);
    const double totalMs =
        static_cast<double>(window.boxMicroseconds - window.updateMicroseconds) / 1000.0;
    // Without chunks the ideal is 0, and the ratio is given as 0 instead of infinity or NaN.
    const double ratio = pacing.idealMs > 0 ? totalMs / pacing.idealMs : 0.0;
    const double cpuMs = static_cast<double>(window.cpuMicroseconds) / 1000.0;
    // Both times are in milliseconds: 3 ms of CPU over 1000 ms is 0.3 %.
    const double cpuPercent = totalMs > 0 ? 100.0 * cpuMs / totalMs : 0.0;
    const double residentMegabytes = static_cast<double>(window.peakResidentKilobytes) / 1024.0;
    const std::size_t chunks = window.chunks.size();
    const double cpuPerChunk = PerChunk(window.cpuMicroseconds, chunks);

    // The order of the calls below is the order of the rows in both outputs.
    Report report;
    // When the update did not complete, the text of the other box takes the place of the outcome.
    report.AddText("outcome", "Outcome",
                   window.completed ? "completed" : window.otherBox.toStdString());
    report.Add("image_bytes", "Image", static_cast<double>(image.size()), -1, "bytes");
    report.Add("chunks_sent", "Chunks sent", static_cast<double>(chunks), -1, "",
               "= " + std::to_string(expectedChunks), chunks == expectedChunks);
    report.Add("bytes_received", "Bytes received", static_cast<double>(window.received.size()), -1,
               "");
    // The target text is only shown; AddFlag judges the row by the value itself.
    report.AddFlag("received_equals_image", "Received bytes equal the image",
                   window.received == image, "yes");
    report.Add("total_ms", "Total, Update to completion box", totalMs, 1, "ms");
    report.Add("ideal_ms", "Ideal schedule (sum of pacing windows)", pacing.idealMs, 0, "ms");
    // The target is written twice, as text here and as the constant that decides, so a change to
    // one needs the same change to the other. The other rows with a numeric limit work the same
    // way.
    report.Add("total_over_ideal", "Total / ideal", ratio, 5, "", "<= 1.005",
               ratio <= longestRatio);
    for (const PacingFigures::Window& run : pacing.tooFast) {
        // The run over the whole transfer gets the key too_fast_kall_ms, so scripts find it under
        // one name whatever the number of chunks. The number itself appears only in the label.
        const bool all = run.chunks == chunks;
        const std::string k = all ? "all" : std::to_string(run.chunks);
        report.Add("too_fast_k" + k + "_ms",
                   "Worst window, k = " + k + (all ? " (" + std::to_string(chunks) + ")" : ""),
                   run.worstMs, 3, "ms", ">= -1 ms", run.worstMs >= mostTooFastMs);
    }
    // The lateness rows carry no target: they are there to be read and cannot be missed.
    report.Add("lateness_median_ms", "Lateness per chunk, median", pacing.latenessMedianMs, 3,
               "ms");
    report.Add("lateness_p99_ms", "Lateness per chunk, p99", pacing.latenessP99Ms, 3, "ms");
    report.Add("lateness_max_ms", "Lateness per chunk, max", pacing.latenessMaxMs, 3, "ms");
    report.Add("cpu_ms", "CPU, user + system, Update to box", cpuMs, 1, "ms");
    report.Add("cpu_percent_of_core", "CPU, share of one core", cpuPercent, 3, "%", "<= 0.3 %",
               cpuPercent <= mostCpuPercent);
    report.Add("window_thread_cpu_ms", "CPU of the window thread",
               static_cast<double>(window.windowThreadCpuMicroseconds) / 1000.0, 1, "ms");
    report.Add("bare_wakeup_cpu_us", "CPU of one bare timer wake-up (this machine)",
               wakeUpMicroseconds, 1, "us");
    // Microseconds over 1000 give milliseconds, which are then set against the period: 50 us every
    // 100 ms is 0.05 %.
    report.Add("bare_wakeup_percent_of_core", "Bare wake-ups, one per chunk, share of one core",
               100.0 * wakeUpMicroseconds / 1000.0 / static_cast<double>(chunkPeriod.count()), 3,
               "%");
    report.Add("cycle_floor_cpu_us", "Floor: notice-then-timer cycle, CPU per chunk",
               cycleMicroseconds, 1, "us");
    report.Add("cpu_per_chunk_us", "CPU per chunk, Update to box", cpuPerChunk, 1, "us");
    // A value of 1 would mean that the real update costs no more per chunk than the empty cycle
    // measured above.
    report.Add("cpu_per_chunk_over_floor", "CPU per chunk / cycle floor",
               cycleMicroseconds > 0 ? cpuPerChunk / cycleMicroseconds : 0.0, 2, "");
    report.Add("window_notices", "Notices handled by the window",
               static_cast<double>(window.notices), -1, "");
    report.Add("window_timers", "Timers handled by the window", static_cast<double>(window.timers),
               -1, "");
    // One notice and one timer for each chunk come to 2.
    report.Add("wakeups_per_chunk", "Wake-ups of the window per chunk",
               PerChunk(window.notices + window.timers, chunks), 2, "");
    // Completion is part of the target because a run that fails at Start returns with 0
    // allocations, which would otherwise count as met.
    report.Add("transmitter_allocations", "Allocations by the transmitter, whole transfer",
               static_cast<double>(direct.allocations), -1, "", "= 0",
               direct.completed && direct.allocations == 0);
    report.Add("transmitter_outcome_allocations", "Allocations throwing the outcome",
               static_cast<double>(direct.outcomeAllocations), -1, "");
    // Covers every thread and all code in the process, unlike the transmitter rows above, which
    // come from the separate direct run.
    report.Add("process_allocations_per_chunk", "Allocations per chunk, whole process",
               PerChunk(window.processAllocations, chunks), 2, "");
    report.Add("window_thread_allocations_per_chunk", "Allocations per chunk, window thread",
               PerChunk(window.windowThreadAllocations, chunks), 2, "");
    report.Add("peak_rss_mb", "Peak resident memory", residentMegabytes, 1, "MB", "<= 60 MB",
               residentMegabytes <= mostResidentMegabytes);
    // Tells the reader whether other work on the machine may have disturbed the timings.
    report.Add("load_average", "Load average (1 min) at the end", LoadAverage(), 2, "");

    // The table comes first, so the JSON is the last line on stdout. It stays on one line because
    // Quoted escapes line breaks.
    std::fputs(report.Table().c_str(), stdout);
    std::puts(report.JsonLine().c_str());
    // The exit status says whether both transfers ran correctly. A missed target shows in the
    // table and leaves the status as it is.
    const bool ran = window.completed && window.received == image && direct.completed &&
                     direct.chunks == expectedChunks;
    return ran ? 0 : 1;
}
