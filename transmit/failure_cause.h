#pragma once

#include "platform/midi/port_detail.h"
#include "platform/midi/result.h"

#include <cstdint>
#include <string>

// The step of a transfer that failed: opening the port, queueing a chunk, the port writing
// it, or draining and closing at the end.
enum class TransferStep { none, open, queue, write, drain };

// Why a transfer ended as it did, for the update history and standard error; the boxes keep
// their own texts. `step` is none for a transfer that did not fail (done, or cancelled).
struct FailureCause {
    TransferStep step = TransferStep::none;
    midi::Result result = midi::success;  // the MIDI layer's code
    midi::PortDetail detail;              // where the port led; the system's code and text
    std::uint32_t delivered = 0;          // bytes the port took
    std::uint32_t total = 0;              // of the image
    std::uint32_t elapsedMs = 0;          // since Update
};

// One line's fields, "port=\"Unit MIDI 1\" address=24:0 ... step=write ...": texts quoted,
// so that no name or system text can break the line. The port's stack and the backend's note
// appear only where the backend gives them.
[[nodiscard]] std::string DescribeCause(const FailureCause& cause);

// `text` in double quotes, with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string QuotedField(const std::string& text);
