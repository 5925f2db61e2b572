#pragma once

#include "platform/midi/output_port.h"
#include "platform/midi/winmm/winmm_calls.h"
#include "platform/midi/winmm/winmm_device.h"
#include "platform/midi/winmm/winmm_held_devices.h"

#include <cstdint>
#include <memory>

namespace midi {

// An open WinMM output. A thread of its own queues each chunk (midiOutLongMsg) and reports it
// done, so longMessage only hands the chunk over. Each of our headers gets a WinMM header of
// its own, kept until the port closes, so a transfer that reuses one header allocates nothing
// per chunk. WinMM's results pass through, but for its device-gone codes, which become
// errorDeviceGone; a chunk WinMM would not take makes every later one fail too.
class WinmmOutputPort final : public OutputPort {
public:
    // On failure `port` stays empty. A device whose close fails goes to `held`.
    [[nodiscard]] static Result open(WinmmCalls& calls, WinmmHeldDevices& held,
                                     std::uint32_t deviceId, OutputCallback callback,
                                     void* instance, std::unique_ptr<OutputPort>& port);
    ~WinmmOutputPort() override;
    WinmmOutputPort(const WinmmOutputPort&) = delete;
    WinmmOutputPort& operator=(const WinmmOutputPort&) = delete;

    [[nodiscard]] Result prepareHeader(BufferHeader& header) override;
    [[nodiscard]] Result longMessage(BufferHeader& header) override;
    // Waits a while for WinMM to let go of a header it still holds (MIDIERR_STILLPLAYING).
    // Gives the failure of a chunk that WinMM would not take.
    [[nodiscard]] Result unprepareHeader(BufferHeader& header) override;
    // Lets a queued chunk of at most 64 bytes finish first; only if its report does not come in
    // its wire time does it call midiOutReset, which puts note-offs and controller resets on
    // all 16 channels. errorStillPlaying: WinMM did not hand the chunk back.
    [[nodiscard]] Result reset() override;
    // Waits a while for the port's thread to leave WinMM and for WinMM to let go
    // (MIDIERR_STILLPLAYING). When it does not, the handle and the headers are kept for
    // another close at the next open, and reports are no longer passed on.
    [[nodiscard]] Result close() override;
    [[nodiscard]] PortDetail detail(Result failed) const override;

private:
    WinmmOutputPort(WinmmCalls& winmm, WinmmHeldDevices& keptOnFailure, std::uint32_t opened,
                    bool servedByServices, std::unique_ptr<WinmmDevice> reached,
                    OutputCallback report, void* reportInstance);

    WinmmCalls& calls;
    WinmmHeldDevices& held;
    const std::uint32_t deviceId;
    const bool midiServices;
    // What WinMM may reach; null once closed.
    std::unique_ptr<WinmmDevice> device;
    const OutputCallback callback;
    void* const instance;
};

}  // namespace midi
