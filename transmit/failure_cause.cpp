#include "transmit/failure_cause.h"

const char* StepName(TransferStep step)
{
    switch (step) {
    case TransferStep::open:
        return "open";
    case TransferStep::queue:
        return "queue";
    case TransferStep::write:
        return "write";
    case TransferStep::drain:
        return "drain";
    case TransferStep::none:
        break;
    }
    return "none";
}
