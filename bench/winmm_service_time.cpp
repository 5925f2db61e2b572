// The longest time the window's thread spends in one call into the pump (Service and what the
// window does with its result) while Windows MIDI Services take each piece's wire time inside
// midiOutLongMsg. Run by hand: winmm_service_time [BYTES]
#include "bench/realtime_midi_services.h"
#include "platform/clock.h"
#include "platform/midi/winmm/winmm_output_service.h"
#include "support/malloc_copy.h"
#include "support/notice_queue.h"
#include "support/transfer_driver.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Times each call into the pump, less the driver's own work inside it.
class LongestCall final : public TransferDriver::CallHook {
public:
    void entering() override { started = now(); }
    void left() override
    {
        longest = std::max(longest, now() - started - ownWork);
        ownWork = 0;
    }
    void pausing() override { paused = now(); }
    void resuming() override { ownWork += now() - paused; }

    std::uint64_t longest = 0;  // us

private:
    static std::uint64_t now() { return platform::systemClock().microseconds(); }

    std::uint64_t started = 0;
    std::uint64_t paused = 0;
    std::uint64_t ownWork = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::uint32_t size = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 8'192;
    std::vector<std::uint8_t> image(size);
    for (std::uint32_t k = 0; k < size; ++k)
        image[k] = static_cast<std::uint8_t>(k % 127);

    RealtimeMidiServices services;
    midi::WinmmOutputService outputs(services);
    static_cast<void>(outputs.deviceCount());
    NoticeQueue notices;
    SYXTransmitter transmitter(outputs);
    transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    LongestCall calls;
    TransferDriver driver(transmitter, notices, platform::systemClock(), &calls);
    transmitter.Start(0, mallocCopy(image.data(), image.size()), size, true, firstChunkSize);
    const TransferDriver::Run run = driver.runReal(std::chrono::seconds(5));
    transmitter.Close();
    if (run.end != TransferDriver::End::success) {
        std::fprintf(stderr, "the transfer did not end well\n");
        return 1;
    }
    std::printf("%u bytes, %zu calls into the pump, longest %.2f ms\n", size, run.calls.size(),
                static_cast<double>(calls.longest) / 1000);
    return 0;
}
