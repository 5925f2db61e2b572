/*
 * Hands an image to the transmitter with start, then lets run drive it through the notices it
 * posts, turning exceptions and end states into a text and an End that checks can compare.
 */
#include "kernel/kernel_transfer.h"

#include "support/malloc_copy.h"
#include "transmit/transfer_pump.h"

KernelTransfer::KernelTransfer(midi::OutputService& outputs)
    : syx(outputs), driver(syx, notices, platform::systemClock())
{
    syx.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
}

std::string KernelTransfer::start(std::uint32_t device, const std::vector<std::uint8_t>& image)
{
    std::uint8_t* copy = mallocCopy(image.data(), image.size());
    try {
        syx.Start(device, copy, static_cast<std::uint32_t>(image.size()), true, firstChunkSize);
    } catch (const SYXTransmitter::Except& failed) {
        return failed.message;
    }
    return {};
}

KernelTransfer::End KernelTransfer::run(std::chrono::milliseconds idle)
{
    const TransferDriver::Run run = driver.runReal(idle);
    // A run that made no calls keeps the percentage of the run before.
    if (!run.calls.empty())
        lastPercent = run.calls.back().percent;
    switch (run.end) {
    case TransferDriver::End::success:
        return End::success;
    case TransferDriver::End::failure:
        failureText = run.outcome.message;
        return End::failed;
    // Whatever else ends the run counts as idle and leaves failureText alone.
    default:
        return End::idle;
    }
}
