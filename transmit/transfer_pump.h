#pragma once

#include "transmit/syx_transmitter.h"
#include "transmit/transfer_outcome.h"

#include <cstdint>

// The transmitter's wake-up notice, as the update window knows it.
inline constexpr std::uint32_t WM_TRANSMIT_NOTIFY = 1035;
// The first chunk is short so the unit can get ready for the rest.
inline constexpr std::uint32_t firstChunkSize = 32;
// Longest single wait of the wake-up timer; longer waits take several.
inline constexpr std::int32_t longestTimerWait = 300;

// What the update window does with the transmitter's notices and Service's results, with no
// widgets in it: the window, the tests and the benchmark drive this one pump.
class TransferPump {
public:
    // What the pump asks of its owner. Every call comes on the owner's thread, from inside one
    // of the pump's own calls.
    class Window {
    public:
        // Arms the one wake-up timer, which then calls OnTimer once.
        virtual void SetWakeUp(std::int32_t milliseconds) = 0;
        virtual void ShowProgress(int percent) = 0;
        // Once per transfer. For a completion the transmitter is still open meanwhile; the
        // owner may run a nested event loop.
        virtual void ShowOutcome(const TransferOutcome& outcome) = 0;
        // After a completion or a failure: Update may be pressed again.
        virtual void TransferEnded() = 0;

    protected:
        ~Window() = default;
    };

    TransferPump(SYXTransmitter& driven, Window& owner);

    // False, after the failure has been shown, when the first chunk could not go.
    bool Start(std::uint32_t device, std::uint8_t* image, std::uint32_t length);
    // The user's Cancel: the outcome is shown, then the port closed.
    void Cancel();
    // The window ends: the outcome is shown; the port closes with the transmitter.
    void WindowClosed();
    void OnTransmitNotify();
    void OnTimer();

private:
    // Open, and its outcome not yet given.
    [[nodiscard]] bool Running() const;
    void PumpTransfer();
    // Gives the outcome, with the cause as it stands now.
    void EndWith(TransferEnd end, SYXTransmitter::Except texts = {});

    SYXTransmitter& transmitter;
    Window& window;
    bool timerPending = false;
    // The transmitter may still be open after its outcome: while the completion box is open,
    // where a wake-up must not report success again, and after the window's end.
    bool outcomeGiven = false;
};
