#include "tests/kernel/kernel_transfer.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t noticeMessage = 1035;
constexpr std::uint32_t firstChunk = 32;

}  // namespace

KernelTransfer::KernelTransfer(midi::OutputService& outputs)
    : syx(outputs), driver(syx, notices, platform::systemClock())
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
    const TransferDriver::Run run = driver.runReal(idle);
    if (!run.calls.empty())
        lastPercent = run.calls.back().percent;
    switch (run.end) {
    case TransferDriver::End::success:
        return End::success;
    case TransferDriver::End::failure:
        failureText = run.outcome.message;
        return End::failed;
    default:
        return End::idle;
    }
}
