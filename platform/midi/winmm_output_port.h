#pragma once

#include "platform/midi/output_port.h"
#include "platform/midi/winmm_calls.h"

#include <cstdint>
#include <memory>

namespace midi {

// An open WinMM output. Each of our headers gets a WinMM header of its own, kept until the port
// closes, so a transfer that reuses one header allocates nothing per chunk. WinMM's results
// pass through, but for its device-gone codes, which become errorDeviceGone.
class WinmmOutputPort final : public OutputPort {
public:
    // On failure `port` stays empty.
    [[nodiscard]] static Result open(WinmmCalls& calls, std::uint32_t deviceId,
                                     OutputCallback callback, void* instance,
                                     std::unique_ptr<OutputPort>& port);
    ~WinmmOutputPort() override;
    WinmmOutputPort(const WinmmOutputPort&) = delete;
    WinmmOutputPort& operator=(const WinmmOutputPort&) = delete;

    [[nodiscard]] Result prepareHeader(BufferHeader& header) override;
    [[nodiscard]] Result longMessage(BufferHeader& header) override;
    // Waits a while for WinMM to let go of a header it still holds (MIDIERR_STILLPLAYING).
    [[nodiscard]] Result unprepareHeader(BufferHeader& header) override;
    // Lets a queued chunk of at most 64 bytes finish first; only if its report does not come in
    // its wire time does it call midiOutReset, which puts note-offs and controller resets on
    // all 16 channels. errorStillPlaying: WinMM did not hand the chunk back.
    [[nodiscard]] Result reset() override;
    // Waits a while for WinMM to let go (MIDIERR_STILLPLAYING). When it does not, the handle
    // and the headers are kept for good, and reports are no longer passed on.
    [[nodiscard]] Result close() override;
    [[nodiscard]] PortDetail detail(Result failed) const override;

private:
    class Device;
    WinmmOutputPort(WinmmCalls& winmm, std::uint32_t opened, WinmmCalls::Handle openedHandle,
                    std::unique_ptr<Device> reached);

    WinmmCalls& calls;
    const std::uint32_t deviceId;
    WinmmCalls::Handle handle;
    // What WinMM may reach: our side of its callback and the headers.
    std::unique_ptr<Device> device;
};

// Where WinMM device `deviceId` leads, and WinMM's account of `failed`, one of its results as a
// port passes them on.
[[nodiscard]] PortDetail winmmDetail(WinmmCalls& calls, std::uint32_t deviceId, Result failed);

}  // namespace midi
