#pragma once

#include "platform/midi/buffer_header.h"
#include "platform/midi/port_detail.h"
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
    // `done` has been reported, or, on failure, it is marked done while the driver may still
    // hold it. With nothing queued it sends nothing. What it may put on the wire: the rest of
    // the chunk, or a part of it, and on WinMM, when a chunk does not finish within its own
    // wire time, the service's reset messages (note-off and controllers 0x7B and 0x79 on all
    // 16 channels). The ALSA and simulated ports send nothing more.
    [[nodiscard]] virtual Result reset() = 0;
    // Requires that no chunk be queued: reset() first, or wait for its `done`. A port may wait
    // a while for a queued chunk. Sends nothing by itself. After close() returns, whatever its
    // result, the callback is never called again and the port is closed; a port whose driver
    // would not let go keeps what it holds, and may still read a chunk it could neither end
    // nor release.
    [[nodiscard]] virtual Result close() = 0;

    // Where the port leads, and the system's own account of `failed`, a result this port
    // gave.
    [[nodiscard]] virtual PortDetail detail(Result failed) const
    {
        return {{}, resultError(failed)};
    }
};

}  // namespace midi
