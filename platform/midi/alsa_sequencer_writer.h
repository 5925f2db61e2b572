#pragma once

#include "platform/midi/alsa_chunk_writer.h"

#include <memory>

typedef struct _snd_seq snd_seq_t;

namespace midi {

// Sends SysEx events to a sequencer port through a connection of our own. The sequencer
// passes them on to a card's driver with no flow control, so this writer keeps to the wire's
// pace itself.
class SequencerWriter final : public ChunkWriter {
public:
    // Fails with errorAllocated while another program holds the device behind the port.
    [[nodiscard]] static Result open(int client, int port, std::unique_ptr<ChunkWriter>& writer,
                                     SystemError& error);
    ~SequencerWriter() override;
    SequencerWriter(const SequencerWriter&) = delete;
    SequencerWriter& operator=(const SequencerWriter&) = delete;

    // Done once the kernel has the bytes and they have had the time to leave a MIDI wire.
    [[nodiscard]] Result write(const std::uint8_t* bytes, std::uint32_t length,
                               int cancelFd) override;

private:
    SequencerWriter(snd_seq_t* sequencer, int ownPort, int client, int port);
    [[nodiscard]] bool connected() const;
    [[nodiscard]] Result send(const std::uint8_t* bytes, std::uint32_t length, int cancelFd);

    snd_seq_t* seq;
    int source;
    int destClient;
    int destPort;
};

}  // namespace midi
