/*
 * Pairs a result code with a fixed English phrase.
 */
#include "platform/midi/port_detail.h"

namespace midi {

SystemError resultError(Result result)
{
    // Kept for errorGeneric and for codes without a case, so the text is never empty.
    const char* text = "error";
    switch (result) {
    case success:
        text = "no error";
        break;
    case errorBadDevice:
        text = "no such device";
        break;
    case errorAllocated:
        text = "device in use by another program";
        break;
    case errorInvalidHandle:
        text = "port closed";
        break;
    case errorNoMemory:
        text = "out of memory";
        break;
    case errorInvalidParameter:
        text = "invalid parameter";
        break;
    case errorUnprepared:
        text = "buffer not prepared";
        break;
    case errorStillPlaying:
        text = "buffer still queued";
        break;
    case errorDeviceGone:
        text = "device gone";
        break;
    default:
        break;
    }
    // The code is the Result's own number, not an errno: errorDeviceGone gives 65537.
    return {static_cast<long>(result), text};
}

}  // namespace midi
