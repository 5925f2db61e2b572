#pragma once

#include "platform/midi/alsa/alsa_chunk_writer.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _snd_rawmidi snd_rawmidi_t;

namespace midi {

// Writes to a rawmidi device, which blocks when its buffer is full and so loses nothing.
// One handle serves the whole transfer: some drivers reset their SysEx state on open.
class RawmidiWriter final : public ChunkWriter {
public:
    // `device` is an ALSA name such as "hw:1,0,0". Fails with errorAllocated while another
    // program (or a sequencer connection) holds the device.
    [[nodiscard]] static Result open(const std::string& device,
                                     std::unique_ptr<ChunkWriter>& writer, SystemError& error);
    ~RawmidiWriter() override;
    RawmidiWriter(const RawmidiWriter&) = delete;
    RawmidiWriter& operator=(const RawmidiWriter&) = delete;

    // Done once the device's buffer has emptied, i.e. the driver has taken every byte, and the
    // device is still there a moment later (see presenceCheckAfter).
    [[nodiscard]] Result write(const std::uint8_t* bytes, std::uint32_t length,
                               int cancelFd) override;

private:
    RawmidiWriter(snd_rawmidi_t* output, std::size_t bufferSize);
    // Writes the bytes and waits until the buffer has emptied.
    [[nodiscard]] Result drain(const std::uint8_t* bytes, std::uint32_t length, int cancelFd);
    [[nodiscard]] WaitResult waitWritable(int cancelFd);
    [[nodiscard]] Result waitEmpty(int cancelFd);
    [[nodiscard]] Result failure(long error);

    snd_rawmidi_t* handle;
    const std::size_t emptyAvail;  // what the status shows once the buffer has drained
    std::vector<pollfd> pollFds;   // the handle's own, taken once
};

}  // namespace midi
