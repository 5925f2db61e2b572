#pragma once

#include "platform/midi/alsa/alsa_chunk_writer.h"

#include <memory>
#include <string>

typedef struct _snd_seq snd_seq_t;

namespace midi {

// Sends SysEx events to a sequencer port through a connection of our own. The sequencer
// passes them on to a card's driver with no flow control, so this writer keeps to the wire's
// pace itself.
class SequencerWriter final : public ChunkWriter {
public:
    // Where the driver's output buffer behind the port shows its state: the text of a card's
    // rawmidi device (see outputBufferEmpty), or no file.
    struct DriverBuffer {
        std::string infoFile;
        int subdevice = 0;
    };

    // Fails with errorAllocated while another program holds the device behind the port.
    [[nodiscard]] static Result open(int client, int port, DriverBuffer buffer,
                                     std::unique_ptr<ChunkWriter>& writer, SystemError& error);
    ~SequencerWriter() override;
    SequencerWriter(const SequencerWriter&) = delete;
    SequencerWriter& operator=(const SequencerWriter&) = delete;

    // Done once the kernel has the bytes and the driver has taken them from its buffer, as
    // rawmidi's drain says; where that cannot be seen, once they have had the time to leave a
    // MIDI wire. Then only if the device is still there a moment later (see
    // presenceCheckAfter).
    [[nodiscard]] Result write(const std::uint8_t* bytes, std::uint32_t length,
                               int cancelFd) override;

private:
    SequencerWriter(snd_seq_t* sequencer, int ownPort, int client, int port, DriverBuffer buffer);
    [[nodiscard]] bool connected() const;
    [[nodiscard]] bool driverBufferEmpty() const;
    [[nodiscard]] Result send(const std::uint8_t* bytes, std::uint32_t length, int cancelFd);

    snd_seq_t* seq;
    int source;
    int destClient;
    int destPort;
    const DriverBuffer driverBuffer;
};

}  // namespace midi
