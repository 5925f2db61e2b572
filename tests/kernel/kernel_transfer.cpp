#include "tests/kernel/kernel_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr std::uint32_t noticeMessage = 1035;
constexpr std::int32_t longestTimer = 300;
constexpr std::uint32_t firstChunk = 32;

}  // namespace

KernelTransfer::KernelTransfer(midi::OutputService& outputs) : syx(outputs)
{
    syx.SetNotify(&notices, noticeMessage);
}

std::string KernelTransfer::start(std::uint32_t device, const std::vector<std::uint8_t>& image)
{
    auto* copy = static_cast<std::uint8_t*>(std::malloc(image.size()));
    std::memcpy(copy, image.data(), image.size());
    try {
        syx.Start(device, copy, static_cast<std::uint32_t>(image.size()), true, firstChunk);
    } catch (const SYXTransmitter::Except& failed) {
        return failed.message;
    }
    return {};
}

KernelTransfer::End KernelTransfer::run(std::chrono::milliseconds idle)
{
    while (true) {
        if (!notices.take(idle))
            return End::idle;
        const std::int32_t wait = syx.TimeToWait();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, longestTimer)));
        try {
            lastPercent = syx.Service();
        } catch (const SYXTransmitter::Success&) {
            return End::success;
        } catch (const SYXTransmitter::Except& failed) {
            failureText = failed.message;
            return End::failed;
        }
    }
}
