#pragma once

#include "platform/midi/buffer_header.h"
#include "platform/midi/output_service.h"
#include "platform/midi/result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace midi {

// WinMM's own numbers that the backend acts on (MMSYSERR_NODRIVER, MIDIERR_NODEVICE, the
// MIDIHDR flags, MIDI_MAPPER).
inline constexpr Result winmmNoDriver = 6;
inline constexpr Result winmmNoDevice = 68;
inline constexpr std::uint32_t winmmHeaderPrepared = 2;
inline constexpr std::uint32_t winmmHeaderInQueue = 4;
inline constexpr std::uint32_t winmmMapper = 0xFFFF'FFFF;

// One long-message header of WinMM as the backend keeps it. `native` is WinMM's own (a MIDIHDR),
// made by the first prepare and freed by release(); WinMM may write to it while it is queued.
struct WinmmHeader {
    BufferHeader* owner = nullptr;
    void* native = nullptr;
    // Set by WinMM's callback when it hands the header back; the port's thread passes it on.
    std::atomic<bool> handedBack{false};
};

// An auto-reset event: SetEvent is the one way of waking a thread that Microsoft allows a MIDI
// callback.
class WinmmSignal {
public:
    virtual ~WinmmSignal() = default;
    virtual void set() noexcept = 0;
    // Each returns once the signal is set, and clears it.
    virtual void wait() = 0;
    // False when it was not set within `milliseconds`.
    [[nodiscard]] virtual bool waitFor(std::uint32_t milliseconds) = 0;
};

// The WinMM calls the backend makes, so that its logic also runs against a stand-in driver.
// Results are WinMM's own codes.
class WinmmCalls {
public:
    using Handle = void*;  // an HMIDIOUT

    // Receives an open device's MOM_DONE: on WinMM's thread, or inside midiOutLongMsg (wine,
    // Windows MIDI Services). It may only set atomics and signals: Microsoft allows a MIDI
    // callback no allocation and no lock of its own.
    class Listener {
    public:
        virtual void onDone(WinmmHeader& header) noexcept = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~WinmmCalls() = default;

    [[nodiscard]] virtual std::uint32_t deviceCount() = 0;
    [[nodiscard]] virtual Result deviceCaps(std::uint32_t deviceId, DeviceCaps& caps) = 0;
    [[nodiscard]] virtual Result open(std::uint32_t deviceId, Listener& listener,
                                      Handle& handle) = 0;
    // Points the header at the bytes, its own flags cleared, and prepares it.
    [[nodiscard]] virtual Result prepare(Handle handle, WinmmHeader& header,
                                         const std::uint8_t* data, std::uint32_t length) = 0;
    [[nodiscard]] virtual Result longMessage(Handle handle, WinmmHeader& header) = 0;
    [[nodiscard]] virtual Result unprepare(Handle handle, WinmmHeader& header) = 0;
    [[nodiscard]] virtual Result reset(Handle handle) = 0;
    [[nodiscard]] virtual Result close(Handle handle) = 0;
    // The flags WinMM keeps in the header itself; 0 before the first prepare.
    [[nodiscard]] virtual std::uint32_t flags(const WinmmHeader& header) = 0;
    virtual void release(WinmmHeader& header) = 0;
    // WinMM's text for one of its result codes (midiOutGetErrorText), in UTF-8.
    [[nodiscard]] virtual std::string errorText(Result result) = 0;
    // Null when the system has none to give.
    [[nodiscard]] virtual std::unique_ptr<WinmmSignal> makeSignal() = 0;

    // What decides whether Windows MIDI Services serve WinMM: its service (midisrv) running,
    // and the DWORD UseLegacyMidi under WinMM's Drivers32 key in HKLM, where it is set.
    [[nodiscard]] virtual bool midiServiceRunning() = 0;
    [[nodiscard]] virtual std::optional<std::uint32_t> useLegacyMidi() = 0;

    // The clock and the pause of the port's bounded waits.
    [[nodiscard]] virtual std::uint64_t milliseconds() = 0;
    virtual void pause(std::uint32_t milliseconds) = 0;
};

// Whether WinMM's calls go through Windows MIDI Services, whose midiOutLongMsg blocks for the
// piece's wire time and whose ports other programs share.
[[nodiscard]] bool servedByMidiServices(WinmmCalls& calls);

// The machine's own WinMM (Windows only).
WinmmCalls& systemWinmmCalls();

}  // namespace midi
