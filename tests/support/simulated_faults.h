/*
 * Builds Faults values that differ from the defaults in at most one field, so a failing case
 * points to a single cause.
 */
#pragma once

#include "platform/midi/simulated_output.h"

#include <cstdint>

// One fault each, named as they read in a table of cases.
namespace faults {

using Faults = midi::SimulatedOutputService::Faults;

inline Faults none() { return {}; }

inline Faults failOpen()
{
    Faults f;
    f.failOpen = true;
    return f;
}

// The chunk number is stored as given, without a range check, as in the other helpers that take
// one.
inline Faults failPrepareAt(std::uint32_t chunk)
{
    Faults f;
    f.failPrepareAt = chunk;
    return f;
}

inline Faults failQueueAt(std::uint32_t chunk)
{
    Faults f;
    f.failQueueAt = chunk;
    return f;
}

inline Faults neverCompleteAt(std::uint32_t chunk)
{
    Faults f;
    f.neverCompleteAt = chunk;
    return f;
}

inline Faults vanishAt(std::uint32_t chunk)
{
    Faults f;
    f.vanishAt = chunk;
    return f;
}

inline Faults failWriteAt(std::uint32_t chunk)
{
    Faults f;
    f.failWriteAt = chunk;
    return f;
}

}  // namespace faults
