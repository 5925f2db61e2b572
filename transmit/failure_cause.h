#pragma once

#include "platform/midi/port_detail.h"
#include "platform/midi/result.h"

#include <cstdint>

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

// "open", "queue", "write" or "drain"; "none" for a transfer that did not fail.
[[nodiscard]] const char* StepName(TransferStep step);
