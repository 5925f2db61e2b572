/*
 * Puts the WinMM output functions behind the WinmmCalls interface, converting between the portable
 * types and the Windows ones. A long message goes through prepare, longMessage and unprepare;
 * prepare allocates the MIDIHDR that the header's native pointer carries from then on, and release
 * deletes it. Reports come back through the static onMessage, which finds the listener in the
 * instance value given at open and the header in the MIDIHDR's dwUser. Results are passed on as
 * WinMM returns them.
 */
#include "platform/clock.h"
#include "platform/midi/winmm_calls.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <atomic>
#include <string>

namespace midi {
namespace {

// Results, header flags and device numbers pass through this layer unconverted, so the portable
// constants must equal the Windows ones; a difference stops the build instead of misreading a
// result at run time.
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

// Passing -1 makes both calls count the terminating NUL: the text AB measures 3, so the string is
// made 3 long and pop_back drops the NUL. A length of 1 is an empty text and 0 a failed
// conversion; both give an empty string.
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

class SystemWinmmCalls final : public WinmmCalls {
public:
    std::uint32_t deviceCount() override { return midiOutGetNumDevs(); }

    Result deviceCaps(std::uint32_t deviceId, DeviceCaps& caps) override
    {
        MIDIOUTCAPSW found{};
        const Result read = midiOutGetDevCapsW(deviceId, &found, sizeof found);
        if (read != success)
            return read;
        caps.name = utf8(found.szPname);
        caps.technology = technologyOf(found.wTechnology);
        return success;
    }

    Result open(std::uint32_t deviceId, Listener& listener, Handle& handle) override
    {
        HMIDIOUT opened = nullptr;
        // The listener's address is handed to WinMM as the instance value, so the listener must
        // stay in place until the handle is closed.
        const Result result =
            midiOutOpen(&opened, deviceId, reinterpret_cast<DWORD_PTR>(&onMessage),
                        reinterpret_cast<DWORD_PTR>(&listener), CALLBACK_FUNCTION);
        handle = opened;
        return result;
    }

    Result prepare(Handle handle, WinmmHeader& header, const std::uint8_t* data,
                   std::uint32_t length) override
    {
        if (header.native == nullptr)
            header.native = new MIDIHDR{};
        MIDIHDR& entry = *native(header);
        // Wiping the entry also clears the flags of an earlier use, so a header still in the queue
        // must not come here.
        entry = MIDIHDR{};
        entry.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(data));
        entry.dwBufferLength = length;
        // Leads from the MOM_DONE report back to the header, which must therefore not move while
        // it is queued.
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
        const MIDIHDR* entry = native(header);
        // WinMM's thread writes them.
        return entry != nullptr ? std::atomic_ref<DWORD>(const_cast<DWORD&>(entry->dwFlags))
                                      .load(std::memory_order_acquire)
                                : 0;
    }

    // A null native pointer is fine here, and a later prepare allocates anew.
    void release(WinmmHeader& header) override
    {
        delete native(header);
        header.native = nullptr;
    }

    std::string errorText(Result result) override
    {
        // MAXERRORLENGTH, the terminating NUL included.
        char text[256] = {};
        if (midiOutGetErrorTextA(result, text, sizeof text) != success)
            return "unknown WinMM error";
        return text;
    }

    std::uint64_t milliseconds() override { return platform::systemClock().microseconds() / 1000; }
    void pause(std::uint32_t milliseconds) override { Sleep(milliseconds); }

private:
    // Static, because WinMM takes a plain function; for MOM_DONE the first parameter is the
    // MIDIHDR's address.
    static void CALLBACK onMessage(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                   DWORD_PTR)
    {
        auto* listener = reinterpret_cast<Listener*>(instance);
        switch (message) {
        case MOM_OPEN:
            listener->onReport(Report::opened, nullptr);
            break;
        case MOM_CLOSE:
            listener->onReport(Report::closed, nullptr);
            break;
        case MOM_DONE:
            listener->onReport(Report::done, reinterpret_cast<WinmmHeader*>(
                                                 reinterpret_cast<MIDIHDR*>(first)->dwUser));
            break;
        default:
            break;
        }
    }
};

}  // namespace

WinmmCalls& systemWinmmCalls()
{
    static SystemWinmmCalls calls;
    return calls;
}

}  // namespace midi
