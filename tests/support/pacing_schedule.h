#pragma once

#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// One chunk of an image as the update window has the transmitter send it.
struct ScheduledChunk {
    std::size_t offset;
    std::size_t length;
    // The earliest it may go, in ms after the first chunk went.
    std::int64_t earliest;
};

// The transmitter's schedule for an image of `size` bytes: the window's first chunk, then later
// chunks, each after the wire time of the one before and, after the first, the first pause.
inline std::vector<ScheduledChunk> PacingSchedule(std::size_t size)
{
    std::vector<ScheduledChunk> chunks;
    std::int64_t at = 0;
    for (std::size_t offset = 0; offset < size;) {
        const std::size_t length = std::min<std::size_t>(
            offset == 0 ? firstChunkSize : SYXTransmitter::laterChunkSize, size - offset);
        chunks.push_back({offset, length, at});
        at += SYXTransmitter::ChunkTime(static_cast<std::uint32_t>(length)) +
              (offset == 0 ? SYXTransmitter::firstChunkPause : 0);
        offset += length;
    }
    return chunks;
}
