/*
 * Turns the transmitter's notices into paced calls of its Service and hands the outcome to the
 * window. A notice either pumps at once or arms the timer, whose expiry pumps; Service may then
 * post the next notice, which keeps the cycle going.
 */
#include "transmit/transfer_pump.h"

#include <algorithm>

TransferPump::TransferPump(SYXTransmitter& driven, Window& owner)
    : transmitter(driven), window(owner)
{
}

bool TransferPump::Start(std::uint32_t device, std::uint8_t* image, std::uint32_t length)
{
    timerPending = false;
    try {
        // Passing true gives the image away: the transmitter frees it even when Start throws.
        transmitter.Start(device, image, length, true, firstChunkSize);
    } catch (const SYXTransmitter::Except& failure) {
        window.ShowFailure(failure);
        window.TransferEnded();
        return false;
    }
    return true;
}

void TransferPump::Cancel()
{
    transmitter.Close();
    timerPending = false;
}

void TransferPump::OnTransmitNotify()
{
    if (timerPending)
        return;
    const std::int32_t wait = transmitter.TimeToWait();
    if (wait <= 0) {
        PumpTransfer();
        return;
    }
    timerPending = true;
    // A 32-byte first chunk gives 11 + 500 = 511 ms: 300 now, then Service posts the remaining
    // 211.
    window.SetWakeUp(std::min(wait, longestTimerWait));
}

void TransferPump::OnTimer()
{
    if (timerPending) {
        PumpTransfer();
        timerPending = false;
    }
}

void TransferPump::PumpTransfer()
{
    // A wake-up left over from a finished transfer must not move the bar; one handled while
    // the completion box is open must not report success again.
    if (!transmitter.IsOpen() || reportingSuccess)
        return;
    try {
        window.ShowProgress(transmitter.Service());
        return;
    } catch (const SYXTransmitter::Success& done) {
        // Success derives from Except, so its handler must come first.
        reportingSuccess = true;
        window.ShowUpdateComplete(done);
        reportingSuccess = false;
        transmitter.Close();
    } catch (const SYXTransmitter::Except& failure) {
        // Service has already closed the transmitter before throwing this.
        window.ShowFailure(failure);
    }
    window.TransferEnded();
}
