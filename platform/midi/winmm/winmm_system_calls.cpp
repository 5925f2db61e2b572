/*
 * Carries out the backend's WinmmCalls on the real Windows API, handing WinMM's result codes back
 * unchanged. Two addresses lead from WinMM back to the backend: open registers the listener as the
 * callback's instance, and prepare stores the WinmmHeader in the native header's dwUser. When a
 * chunk is done, the callback reads both to tell the listener which header it was. Listener and
 * header must therefore stay at their addresses while WinMM can still report.
 */
#include "platform/clock.h"
#include "platform/midi/winmm/winmm_calls.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace midi {
namespace {

// The constants are spelled out where windows.h is not included; a value that differed from the
// SDK's would stop the build here.
static_assert(winmmNoDriver == MMSYSERR_NODRIVER && winmmNoDevice == MIDIERR_NODEVICE);
static_assert(winmmHeaderPrepared == MHDR_PREPARED && winmmHeaderInQueue == MHDR_INQUEUE);
static_assert(winmmMapper == MIDI_MAPPER);

Technology technologyOf(WORD technology)
{
    switch (technology) {
    case MOD_MIDIPORT:
        return Technology::hardwarePort;
    case MOD_MAPPER:
        return Technology::mapper;
    case MOD_SYNTH:
    case MOD_SQSYNTH:
    case MOD_FMSYNTH:
    case MOD_WAVETABLE:
    case MOD_SWSYNTH:
        return Technology::synthesizer;
    default:
        return Technology::other;
    }
}

// Converts in two passes, the first only measuring. Passing -1 makes the length include the
// terminating NUL: "GS" measures 3, is written into 3 bytes, and loses the NUL to end with 2. A
// length of 1 is an empty text and 0 a failed conversion; both give an empty string.
std::string utf8(const WCHAR* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
    converted.pop_back();
    return converted;
}

HMIDIOUT out(WinmmCalls::Handle handle)
{
    return static_cast<HMIDIOUT>(handle);
}

MIDIHDR* native(const WinmmHeader& header)
{
    return static_cast<MIDIHDR*>(header.native);
}

// An auto-reset event: what a MIDI callback may set.
class EventSignal final : public WinmmSignal {
public:
    explicit EventSignal(HANDLE made) : event(made) {}
    ~EventSignal() override { CloseHandle(event); }
    EventSignal(const EventSignal&) = delete;
    EventSignal& operator=(const EventSignal&) = delete;

    void set() noexcept override { SetEvent(event); }
    // The wait consumes the signal. A set that comes before the wait is not lost, but several sets
    // before it wake the waiter only once, so one wake can stand for more than one event.
    void wait() override { WaitForSingleObject(event, INFINITE); }
    bool waitFor(std::uint32_t milliseconds) override
    {
        // False covers a failed wait as well as a timeout.
        return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
    }

private:
    const HANDLE event;
};

class SystemWinmmCalls final : public WinmmCalls {
public:
    std::uint32_t deviceCount() override { return midiOutGetNumDevs(); }

    Result deviceCaps(std::uint32_t deviceId, DeviceCaps& caps) override
    {
        MIDIOUTCAPSW found{};
        const Result read = midiOutGetDevCapsW(deviceId, &found, sizeof found);
        // On failure the caller's caps stay untouched.
        if (read != success)
            return read;
        caps.name = utf8(found.szPname);
        caps.technology = technologyOf(found.wTechnology);
        return success;
    }

    Result open(std::uint32_t deviceId, Listener& listener, Handle& handle) override
    {
        HMIDIOUT opened = nullptr;
        const Result result =
            midiOutOpen(&opened, deviceId, reinterpret_cast<DWORD_PTR>(&onMessage),
                        reinterpret_cast<DWORD_PTR>(&listener), CALLBACK_FUNCTION);
        handle = opened;
        return result;
    }

    Result prepare(Handle handle, WinmmHeader& header, const std::uint8_t* data,
                   std::uint32_t length) override
    {
        // The native header is allocated once and then reused, so preparing the same WinmmHeader
        // again allocates nothing.
        if (header.native == nullptr)
            header.native = new MIDIHDR{};
        MIDIHDR& entry = *native(header);
        // Clears the old flags too, so WinMM must no longer hold this header. The fields are
        // filled in after this, and all before midiOutPrepareHeader, which needs the data pointer,
        // length and flags set.
        entry = MIDIHDR{};
        entry.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(data));
        entry.dwBufferLength = length;
        entry.dwUser = reinterpret_cast<DWORD_PTR>(&header);
        return midiOutPrepareHeader(out(handle), &entry, sizeof entry);
    }

    Result longMessage(Handle handle, WinmmHeader& header) override
    {
        return midiOutLongMsg(out(handle), native(header), sizeof(MIDIHDR));
    }

    Result unprepare(Handle handle, WinmmHeader& header) override
    {
        return midiOutUnprepareHeader(out(handle), native(header), sizeof(MIDIHDR));
    }

    Result reset(Handle handle) override { return midiOutReset(out(handle)); }
    Result close(Handle handle) override { return midiOutClose(out(handle)); }

    std::uint32_t flags(const WinmmHeader& header) override
    {
        // The flags can change during the read, hence an atomic load; the const_cast is there
        // because atomic_ref is formed over a non-const DWORD.
        const MIDIHDR* entry = native(header);
        // WinMM's thread writes them.
        return entry != nullptr ? std::atomic_ref<DWORD>(const_cast<DWORD&>(entry->dwFlags))
                                      .load(std::memory_order_acquire)
                                : 0;
    }

    void release(WinmmHeader& header) override
    {
        delete native(header);
        // With the pointer null, flags reads 0 again and another prepare would allocate a new
        // native header.
        header.native = nullptr;
    }

    std::string errorText(Result result) override
    {
        // MAXERRORLENGTH, the terminating NUL included. The wide text: the ANSI one is in the
        // code page, and the history is UTF-8.
        WCHAR text[256] = {};
        if (midiOutGetErrorTextW(result, text, 256) != success)
            return "unknown WinMM error";
        return utf8(text);
    }

    std::unique_ptr<WinmmSignal> makeSignal() override
    {
        // The first FALSE makes the event auto-reset, the second leaves it unsignalled at the
        // start.
        const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event == nullptr)
            return nullptr;
        return std::make_unique<EventSignal>(event);
    }

    bool midiServiceRunning() override
    {
        // Asks only for the right to connect, and below only to query the status. A manager or
        // service that cannot be opened counts as not running.
        const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (manager == nullptr)
            return false;
        bool running = false;
        if (const SC_HANDLE service = OpenServiceW(manager, L"midisrv", SERVICE_QUERY_STATUS)) {
            SERVICE_STATUS status{};
            running =
                QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
        return running;
    }

    std::optional<std::uint32_t> useLegacyMidi() override
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        // The type filter makes a value that is not a DWORD fail like a missing one; both give
        // nullopt, which stays distinct from a stored 0.
        if (RegGetValueW(
                HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32",
                L"UseLegacyMidi", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    std::uint64_t milliseconds() override { return platform::systemClock().microseconds() / 1000; }
    void pause(std::uint32_t milliseconds) override { Sleep(milliseconds); }

private:
    static void CALLBACK onMessage(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                   DWORD_PTR)
    {
        // The port reports opening and closing itself, on its owner's thread.
        if (message != MOM_DONE)
            return;
        // For MOM_DONE the first parameter is the MIDIHDR, whose dwUser leads back to the
        // WinmmHeader given to prepare.
        reinterpret_cast<Listener*>(instance)->onDone(
            *reinterpret_cast<WinmmHeader*>(reinterpret_cast<MIDIHDR*>(first)->dwUser));
    }
};

}  // namespace

WinmmCalls& systemWinmmCalls()
{
    // Built on the first call and shared by every caller from then on.
    static SystemWinmmCalls calls;
    return calls;
}

}  // namespace midi
