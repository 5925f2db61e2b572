#include "transmit/transfer_pump.h"

#include <algorithm>

TransferPump::TransferPump(SYXTransmitter& driven, Window& owner)
    : transmitter(driven), window(owner)
{
}

bool TransferPump::Start(std::uint32_t device, std::uint8_t* image, std::uint32_t length)
{
    timerPending = false;
    outcomeGiven = false;
    try {
        transmitter.Start(device, image, length, true, firstChunkSize);
    } catch (const SYXTransmitter::Except& failure) {
        EndWith(TransferEnd::failed, failure);
        window.TransferEnded();
        return false;
    }
    return true;
}

void TransferPump::Cancel()
{
    if (Running())
        EndWith(TransferEnd::cancelled);
    transmitter.Close();
    timerPending = false;
}

void TransferPump::WindowClosed()
{
    if (Running())
        EndWith(TransferEnd::closed);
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

bool TransferPump::Running() const
{
    return transmitter.IsOpen() && !outcomeGiven;
}

void TransferPump::PumpTransfer()
{
    // A wake-up left over from a finished transfer must not move the bar; one handled while
    // the completion box is open must not report success again.
    if (!Running())
        return;
    try {
        window.ShowProgress(transmitter.Service());
        return;
    } catch (const SYXTransmitter::Success& done) {
        EndWith(TransferEnd::done, done);
        transmitter.Close();
    } catch (const SYXTransmitter::Except& failure) {
        EndWith(TransferEnd::failed, failure);
    }
    window.TransferEnded();
}

void TransferPump::EndWith(TransferEnd end, SYXTransmitter::Except texts)
{
    outcomeGiven = true;
    window.ShowOutcome({end, texts, transmitter.Cause()});
}
