/*
 * Declares a MIDI service that keeps its whole state in one listener and a list of per-header
 * records. Each header's native pointer refers to a record in that list from its first prepare
 * until release, which only clears the pointer.
 */
#pragma once

#include "platform/midi/winmm/winmm_calls.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

// Windows MIDI Services as WinMM's client behaves on them, in real time: midiOutLongMsg sleeps
// for the piece's wire time and reports MOM_DONE before it returns. One device, "Unit".
class RealtimeMidiServices final : public midi::WinmmCalls {
public:
    std::uint32_t deviceCount() override { return 1; }
    midi::Result deviceCaps(std::uint32_t deviceId, midi::DeviceCaps& caps) override;
    midi::Result open(std::uint32_t deviceId, Listener& listener, Handle& handle) override;
    midi::Result prepare(Handle handle, midi::WinmmHeader& header, const std::uint8_t* data,
                         std::uint32_t length) override;
    midi::Result longMessage(Handle handle, midi::WinmmHeader& header) override;
    midi::Result unprepare(Handle handle, midi::WinmmHeader& header) override;
    // No piece outlasts its longMessage call, so reset and close have nothing queued to hand back.
    midi::Result reset(Handle) override { return midi::success; }
    midi::Result close(Handle) override { return midi::success; }
    std::uint32_t flags(const midi::WinmmHeader& header) override;
    void release(midi::WinmmHeader& header) override;
    std::string errorText(midi::Result result) override
    {
        return "error " + std::to_string(result);
    }
    std::unique_ptr<midi::WinmmSignal> makeSignal() override;
    bool midiServiceRunning() override { return true; }
    std::optional<std::uint32_t> useLegacyMidi() override { return std::nullopt; }
    std::uint64_t milliseconds() override;
    void pause(std::uint32_t milliseconds) override;

private:
    struct Native {
        std::uint32_t length = 0;
        std::uint32_t flags = 0;
    };

    // Set by open and not owned: it must outlive the last longMessage. A second open replaces it.
    Listener* listener = nullptr;
    // A list, because headers hold pointers to its elements and adding to a list does not move
    // them; a vector could leave them dangling as it grows. Records stay until this object is
    // destroyed.
    std::list<Native> natives;
};
