#pragma once

#include "transmit/failure_cause.h"
#include "transmit/syx_transmitter.h"

// How a transfer ended: the transmitter's completion or failure, the user's Cancel, or the
// end of the window.
enum class TransferEnd { done, failed, cancelled, closed };

// A transfer's end, given once by the pump, for the window to show and the record to write.
// The cause was taken as the transfer ended, before its port went.
struct TransferOutcome {
    TransferEnd end = TransferEnd::closed;
    // What the transmitter threw, whose texts the boxes show; null texts for the ends that
    // show no box (cancelled, closed).
    SYXTransmitter::Except texts{};
    FailureCause cause;
};
