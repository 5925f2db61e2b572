// Runs under wine inside the test VM: sends the start of the image through the WinMM backend to
// the one hardware port wine finds (the serial MIDI port), the way the update window does. The
// host checks what arrived on the cable.
// Usage: winmm_kernel_check IMAGE BYTES
#include "kernel/kernel_transfer.h"
#include "platform/midi/winmm/winmm_output_service.h"
#include "support/watchdog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
    return ok;
}

// The ports the window would offer, less the mapper: there must be exactly one.
std::optional<std::uint32_t> onlyHardwarePort(midi::OutputService& service)
{
    std::optional<std::uint32_t> found;
    std::uint32_t hardware = 0;
    const std::uint32_t count = service.deviceCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        midi::DeviceCaps caps;
        if (service.deviceCaps(index, caps) != midi::success)
            continue;
        std::printf("device %u: %s, technology %d\n", index, caps.name.c_str(),
                    static_cast<int>(caps.technology));
        if (caps.technology == midi::Technology::hardwarePort) {
            ++hardware;
            found = index;
        }
    }
    return hardware == 1 ? found : std::nullopt;
}

int run(const char* imagePath, std::size_t bytes)
{
    std::ifstream in(imagePath, std::ios::binary);
    std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    if (!check(image.size() >= bytes, "the image holds the bytes to send"))
        return 1;
    image.resize(bytes);

    midi::WinmmOutputService service{midi::systemWinmmCalls()};
    const std::optional<std::uint32_t> port = onlyHardwarePort(service);
    if (!check(port.has_value(), "wine offers one hardware port"))
        return 1;

    const Watchdog watchdog(240s, "transfer through WinMM");
    KernelTransfer transfer(service);
    const auto started = std::chrono::steady_clock::now();
    const std::string failure = transfer.start(*port, image);
    if (!check(failure.empty(), "the transfer starts: " + failure))
        return 1;
    const KernelTransfer::End end = transfer.run(10s);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    transfer.transmitter().Close();
    return check(end == KernelTransfer::End::success,
                 "the transfer of " + std::to_string(bytes) + " bytes ends in success after " +
                     std::to_string(elapsed.count()) + " ms: " + transfer.failure())
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int status = argc == 3 ? run(argv[1], std::strtoul(argv[2], nullptr, 10)) : 2;
    std::printf("@@EXIT %d\n", status);
    std::fflush(nullptr);
    // A process that used the ALSA sequencer under wine crashes on the normal way out (see
    // terminating_test_main.cpp).
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
