#pragma once

#include "platform/midi/buffer_header.h"
#include "platform/midi/output_service.h"
#include "platform/midi/result.h"

#include <cstdint>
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
};

// The WinMM calls the backend makes, so that its logic also runs against a stand-in driver.
// Results are WinMM's own codes.
class WinmmCalls {
public:
    using Handle = void*;  // an HMIDIOUT
    enum class Report { opened, closed, done };

    // Receives an open device's reports: on WinMM's thread, or inside a call (wine).
    class Listener {
    public:
        virtual void onReport(Report report, WinmmHeader* header) = 0;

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
    // WinMM's text for one of its result codes (midiOutGetErrorText).
    [[nodiscard]] virtual std::string errorText(Result result) = 0;

    // The clock and the pause of the port's bounded waits.
    [[nodiscard]] virtual std::uint64_t milliseconds() = 0;
    virtual void pause(std::uint32_t milliseconds) = 0;
};

// The machine's own WinMM (Windows only).
WinmmCalls& systemWinmmCalls();

}  // namespace midi
