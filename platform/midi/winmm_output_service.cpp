#include "platform/midi/winmm_output_service.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

namespace midi {
namespace {

// WinMM hands a reset chunk back at once; the bound only keeps a driver that never does from
// holding up Cancel.
constexpr std::chrono::milliseconds resetReportLimit{500};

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

// An open WinMM output. Each of our headers gets a MIDIHDR of its own that points back to it
// through dwUser; the MIDIHDRs are kept until the port closes, so a transfer that reuses one
// header allocates nothing per chunk.
class WinmmOutputPort final : public OutputPort {
public:
    WinmmOutputPort(OutputCallback report, void* reportInstance)
        : callback(report), instance(reportInstance)
    {
    }

    ~WinmmOutputPort() override
    {
        if (handle != nullptr) {
            static_cast<void>(reset());
            static_cast<void>(close());
        }
    }

    WinmmOutputPort(const WinmmOutputPort&) = delete;
    WinmmOutputPort& operator=(const WinmmOutputPort&) = delete;

    // The port must not move once open: WinMM calls back with its address.
    [[nodiscard]] Result open(UINT_PTR deviceId)
    {
        return midiOutOpen(&handle, deviceId, reinterpret_cast<DWORD_PTR>(&onMessage),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    }

    [[nodiscard]] Result prepareHeader(BufferHeader& header) override
    {
        if (handle == nullptr)
            return errorInvalidHandle;
        if (header.data == nullptr || header.length == 0)
            return errorInvalidParameter;
        if (header.has(headerInQueue))
            return errorStillPlaying;
        MIDIHDR& entry = entryFor(header);
        entry = MIDIHDR{};
        entry.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(header.data));
        entry.dwBufferLength = header.length;
        entry.dwUser = reinterpret_cast<DWORD_PTR>(&header);
        const Result prepared = midiOutPrepareHeader(handle, &entry, sizeof entry);
        if (prepared == success)
            header.set(headerPrepared);
        return prepared;
    }

    [[nodiscard]] Result longMessage(BufferHeader& header) override
    {
        if (handle == nullptr)
            return errorInvalidHandle;
        MIDIHDR* entry = find(header);
        if (entry == nullptr || !header.has(headerPrepared))
            return errorUnprepared;
        if (header.has(headerInQueue))
            return errorStillPlaying;
        // wine reports MOM_DONE inside midiOutLongMsg, on this thread: the header must show
        // queued before the call, or that report's done would be overwritten.
        header.markQueued();
        {
            std::lock_guard lock(mutex);
            ++unreported;
        }
        const Result queued = midiOutLongMsg(handle, entry, sizeof *entry);
        if (queued != success) {
            header.clear(headerInQueue);
            std::lock_guard lock(mutex);
            --unreported;
        }
        return queued;
    }

    [[nodiscard]] Result unprepareHeader(BufferHeader& header) override
    {
        if (handle == nullptr)
            return errorInvalidHandle;
        if (header.has(headerInQueue))
            return errorStillPlaying;
        MIDIHDR* entry = find(header);
        const Result released =
            entry != nullptr ? midiOutUnprepareHeader(handle, entry, sizeof *entry) : success;
        if (released == success)
            header.clear(headerPrepared);
        return released;
    }

    [[nodiscard]] Result reset() override
    {
        if (handle == nullptr)
            return errorInvalidHandle;
        const Result stopped = midiOutReset(handle);
        std::unique_lock lock(mutex);
        if (!reported.wait_for(lock, resetReportLimit, [this] { return unreported == 0; })) {
            for (MIDIHDR& entry : entries) {
                auto* header = reinterpret_cast<BufferHeader*>(entry.dwUser);
                if (header != nullptr && header->has(headerInQueue))
                    header->markDone();
            }
            unreported = 0;
        }
        return stopped;
    }

    // WinMM refuses to close while a chunk is queued (MIDIERR_STILLPLAYING): reset first.
    [[nodiscard]] Result close() override
    {
        if (handle == nullptr)
            return errorInvalidHandle;
        const Result closed = midiOutClose(handle);
        if (closed == success)
            handle = nullptr;
        return closed;
    }

private:
    static void CALLBACK onMessage(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                   DWORD_PTR)
    {
        static_cast<WinmmOutputPort*>(reinterpret_cast<void*>(instance))->onReport(message, first);
    }

    void onReport(UINT message, DWORD_PTR first)
    {
        switch (message) {
        case MOM_OPEN:
            callback(OutputMessage::opened, instance, nullptr);
            break;
        case MOM_CLOSE:
            callback(OutputMessage::closed, instance, nullptr);
            break;
        case MOM_DONE: {
            auto* header = reinterpret_cast<BufferHeader*>(reinterpret_cast<MIDIHDR*>(first)->dwUser);
            header->markDone();
            callback(OutputMessage::done, instance, header);
            {
                std::lock_guard lock(mutex);
                // A report that comes after reset gave up on it was accounted for there.
                if (unreported > 0)
                    --unreported;
            }
            reported.notify_all();
            break;
        }
        default:
            break;
        }
    }

    MIDIHDR* find(const BufferHeader& header)
    {
        for (MIDIHDR& entry : entries) {
            if (entry.dwUser == reinterpret_cast<DWORD_PTR>(&header))
                return &entry;
        }
        return nullptr;
    }

    // The MIDIHDR that already points back to `header`, else one WinMM no longer holds.
    MIDIHDR& entryFor(const BufferHeader& header)
    {
        if (MIDIHDR* own = find(header))
            return *own;
        for (MIDIHDR& entry : entries) {
            if ((entry.dwFlags & MHDR_PREPARED) == 0)
                return entry;
        }
        return entries.emplace_back();
    }

    const OutputCallback callback;
    void* const instance;
    HMIDIOUT handle = nullptr;
    std::list<MIDIHDR> entries;

    std::mutex mutex;
    std::condition_variable reported;
    unsigned unreported = 0;  // chunks queued whose done has not been reported yet
};

// The mapper follows the devices, so that a device keeps its WinMM index.
UINT_PTR deviceIdOf(std::uint32_t index, std::uint32_t devices)
{
    return index == devices ? MIDI_MAPPER : index;
}

}  // namespace

std::uint32_t WinmmOutputService::deviceCount()
{
    devices = midiOutGetNumDevs();
    return devices == 0 ? 0 : devices + 1;
}

Result WinmmOutputService::deviceCaps(std::uint32_t index, DeviceCaps& caps)
{
    if (index > devices || devices == 0)
        return errorBadDevice;
    MIDIOUTCAPSW found{};
    const Result read = midiOutGetDevCapsW(deviceIdOf(index, devices), &found, sizeof found);
    if (read != success)
        return read;
    caps.name = utf8(found.szPname);
    caps.technology = technologyOf(found.wTechnology);
    return success;
}

Result WinmmOutputService::open(std::uint32_t index, OutputCallback callback, void* instance,
                                std::unique_ptr<OutputPort>& port)
{
    if (index > devices || devices == 0)
        return errorBadDevice;
    auto opened = std::make_unique<WinmmOutputPort>(callback, instance);
    const Result result = opened->open(deviceIdOf(index, devices));
    if (result == success)
        port = std::move(opened);
    return result;
}

}  // namespace midi
