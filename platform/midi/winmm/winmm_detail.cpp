/*
 * Builds the failure report for a WinMM port and decides which system stack is serving it. The
 * address, path and stack are filled in for every result, and a note is added for failures only.
 */
#include "platform/midi/winmm/winmm_detail.h"

#include <string>

namespace midi {

bool servedByMidiServices(WinmmCalls& calls)
{
    // An unset UseLegacyMidi compares unequal to 1, so with the service running only an explicit 1
    // selects the legacy stack.
    return calls.midiServiceRunning() && calls.useLegacyMidi() != 1u;
}

PortDetail winmmDetail(WinmmCalls& calls, std::uint32_t deviceId, Result failed, bool midiServices,
                       bool earlierHeld)
{
    PortDetail detail;
    detail.port.address =
        deviceId == winmmMapper ? "MIDI mapper" : "device " + std::to_string(deviceId);
    detail.port.path = "WinMM";
    detail.port.stack = midiServices ? "Windows MIDI Services" : "legacy";
    // The device-gone codes became one of our own, which WinMM has no text for.
    detail.error = failed < 0x10000
                       ? SystemError{static_cast<long>(failed), calls.errorText(failed)}
                       : resultError(failed);
    if (failed == success)
        return detail;
    // A held handle is named first, even when Windows MIDI Services are also in use.
    if (earlierHeld)
        detail.note = "WinMM still holds this program's handle of an earlier transfer, which it "
                      "would not close: restart the program";
    else if (midiServices)
        detail.note = "sent through Windows MIDI Services, where other programs share the port: "
                      "close them, or switch WinMM back to its legacy stack (UseLegacyMidi)";
    return detail;
}

}  // namespace midi
