#pragma once

#include "platform/midi/buffer_header.h"
#include "platform/midi/result.h"

namespace midi {

// What a port reports to its completion callback.
enum class OutputMessage { opened, closed, done };

// Called on the port's own thread, or on the caller's inside a port operation (wine reports
// `done` inside longMessage, so a port marks a header queued before handing it on).
// For `done`, `header` is the finished buffer; otherwise it is null.
using OutputCallback = void (*)(OutputMessage message, void* instance, BufferHeader* header);

// An open MIDI output: one long message at a time, reported done through the callback.
class OutputPort {
public:
    virtual ~OutputPort() = default;

    [[nodiscard]] virtual Result prepareHeader(BufferHeader& header) = 0;
    // Queues the bytes verbatim; a chunk may begin or end inside a SysEx message.
    [[nodiscard]] virtual Result longMessage(BufferHeader& header) = 0;
    [[nodiscard]] virtual Result unprepareHeader(BufferHeader& header) = 0;
    // Ends an outstanding chunk in bounded time: on return nothing is queued and its
    // `done` has been reported (or it is marked done when the port could not report it).
    [[nodiscard]] virtual Result reset() = 0;
    // Requires that no chunk be queued: reset() first, or wait for its `done`. A port may wait
    // for a queued chunk or refuse with errorStillPlaying (WinMM does), staying open.
    // After close() returns success the callback is never called again. Sends nothing by itself.
    [[nodiscard]] virtual Result close() = 0;
};

}  // namespace midi
