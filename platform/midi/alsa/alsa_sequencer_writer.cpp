#include "platform/midi/alsa/alsa_sequencer_writer.h"

#include "platform/midi/alsa/alsa_rawmidi_status.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>

namespace midi {
namespace {

// A MIDI wire carries a byte in 320 us (10 bits at 31,250 baud). Handing bytes over no faster
// keeps the driver's buffer (4,096 bytes in snd-seq-midi, which drops what does not fit,
// silently) from filling up, whatever pace the caller keeps.
constexpr std::chrono::nanoseconds wireTimePerByte{320'000};
// How often the driver's buffer is looked at while the bytes leave it: as often as a rawmidi
// drain would, at a cost of one small file read.
constexpr std::chrono::milliseconds bufferCheck{1};

timespec toTimespec(std::chrono::nanoseconds span)
{
    return {static_cast<time_t>(span.count() / 1'000'000'000),
            static_cast<long>(span.count() % 1'000'000'000)};
}

}  // namespace

Result SequencerWriter::open(int client, int port, DriverBuffer buffer,
                             std::unique_ptr<ChunkWriter>& writer, SystemError& systemError)
{
    snd_seq_t* seq = nullptr;
    int error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
    if (error < 0)
        return openResult(error, systemError);
    snd_seq_set_client_name(seq, "Tessaro Updater");
    // Without SUBS_READ no other client may subscribe to the port (a desktop's MIDI bridge
    // would, and receive the image); its owner still connects it.
    const int own =
        snd_seq_create_simple_port(seq, "Updater output", SND_SEQ_PORT_CAP_READ,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // The connection is what makes a card's driver open its device.
    error = own < 0 ? own : snd_seq_connect_to(seq, own, client, port);
    if (error < 0) {
        snd_seq_close(seq);
        return openResult(error, systemError);
    }
    writer.reset(new SequencerWriter(seq, own, client, port, std::move(buffer)));
    return success;
}

SequencerWriter::SequencerWriter(snd_seq_t* sequencer, int ownPort, int client, int port,
                                 DriverBuffer buffer)
    : seq(sequencer),
      source(ownPort),
      destClient(client),
      destPort(port),
      driverBuffer(std::move(buffer))
{
}

SequencerWriter::~SequencerWriter()
{
    snd_seq_close(seq);
}

bool SequencerWriter::connected() const
{
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca(&subscription);
    const snd_seq_addr_t sender{static_cast<unsigned char>(snd_seq_client_id(seq)),
                                static_cast<unsigned char>(source)};
    const snd_seq_addr_t dest{static_cast<unsigned char>(destClient),
                              static_cast<unsigned char>(destPort)};
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    return snd_seq_get_port_subscription(seq, subscription) >= 0;
}

Result SequencerWriter::send(const std::uint8_t* bytes, std::uint32_t length, int cancelFd)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, source);
    // Addressed to the port itself, not to our subscribers: an event for a port that has gone
    // fails, where one for no subscribers would vanish without an error.
    snd_seq_ev_set_dest(&event, destClient, destPort);
    snd_seq_ev_set_direct(&event);
    // Built by hand, never by a MIDI event encoder, which drops bytes outside a whole message.
    snd_seq_ev_set_sysex(&event, length, const_cast<std::uint8_t*>(bytes));
    while (true) {
        const int sent = snd_seq_event_output_direct(seq, &event);
        if (sent >= 0)
            return success;
        if (sent != -EAGAIN)
            return fail(sent == -ENOENT || sent == -ENODEV ? errorDeviceGone : errorGeneric, sent);
        std::vector<pollfd> fds(
            static_cast<std::size_t>(snd_seq_poll_descriptors_count(seq, POLLOUT)));
        const int filled =
            snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLOUT);
        if (filled <= 0)
            return errorGeneric;
        fds.resize(static_cast<std::size_t>(filled));
        switch (waitOrCancel(fds, cancelFd, nullptr)) {
        case WaitResult::event:
            break;
        case WaitResult::cancelled:
            return success;
        case WaitResult::timeout:
        case WaitResult::failed:
            return errorGeneric;
        }
    }
}

bool SequencerWriter::driverBufferEmpty() const
{
    if (driverBuffer.infoFile.empty())
        return false;
    std::ifstream file(driverBuffer.infoFile);
    const std::string info((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return outputBufferEmpty(info, driverBuffer.subdevice).value_or(false);
}

Result SequencerWriter::write(const std::uint8_t* bytes, std::uint32_t length, int cancelFd)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point handedOver = Clock::now();
    // The port's driver removes our connection when its device goes away.
    if (!connected())
        return errorDeviceGone;
    const Result sent = send(bytes, length, cancelFd);
    if (sent != success)
        return sent;
    // A driver that sends faster than a MIDI wire (an emulated port, USB) empties its buffer
    // sooner: waiting out the wire time then would lose the pacing's margin at every chunk.
    const Clock::time_point leftWire = Clock::now() + length * wireTimePerByte;
    std::vector<pollfd> none;
    WaitResult waited = WaitResult::timeout;
    for (Clock::time_point now = Clock::now(); now < leftWire && !driverBufferEmpty();
         now = Clock::now()) {
        const timespec pause = toTimespec(std::min<Clock::duration>(leftWire - now, bufferCheck));
        waited = waitOrCancel(none, cancelFd, &pause);
        if (waited != WaitResult::timeout)
            break;
    }
    if (waited == WaitResult::cancelled)
        return success;
    // An emptied buffer is not yet a delivered chunk: see presenceCheckAfter.
    if (waited != WaitResult::failed)
        waited = waitUntilOrCancel(handedOver + presenceCheckAfter, cancelFd);
    if (waited == WaitResult::failed)
        return errorGeneric;
    // A device gone while the bytes were on their way fails this chunk, so that the loss of the
    // last one is not taken for a delivered image.
    return waited == WaitResult::cancelled || connected() ? success : errorDeviceGone;
}

}  // namespace midi
