#include "platform/midi/alsa/alsa_output_service.h"

#include "platform/midi/alsa/alsa_device_lock.h"
#include "platform/midi/alsa/alsa_lib_errors.h"
#include "platform/midi/alsa/alsa_listed_port.h"
#include "platform/midi/alsa/alsa_output_port.h"
#include "platform/midi/alsa/alsa_port_type.h"
#include "platform/midi/alsa/alsa_rawmidi_writer.h"
#include "platform/midi/alsa/alsa_sequencer_writer.h"

#include <alsa/asoundlib.h>

namespace midi {
namespace {

// A card's sequencer port number is device * 32 + subdevice.
constexpr int subdevicesPerDevice = 32;

PortAddress addressOf(const AlsaOutputService::Device& device, const char* path)
{
    return {device.caps.name, std::to_string(device.client) + ":" + std::to_string(device.port),
            device.rawmidi ? rawmidiName(*device.rawmidi) : std::string(), path};
}

}  // namespace

AlsaOutputService::AlsaOutputService()
{
    routeAlsaLibErrors();
}

std::vector<AlsaOutputService::Device> AlsaOutputService::listDevices()
{
    std::vector<Device> devices;
    snd_seq_t* seq = nullptr;
    // No sequencer (no sound support at all) simply means no outputs.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return devices;
    const int self = snd_seq_client_id(seq);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    constexpr unsigned int writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int clientId = snd_seq_client_info_get_client(client);
        if (clientId == self)
            continue;
        const bool kernel = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT;
        const int card = snd_seq_client_info_get_card(client);
        snd_seq_port_info_set_client(port, clientId);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned int capability = snd_seq_port_info_get_capability(port);
            if ((capability & writable) != writable)
                continue;
#ifdef SND_SEQ_PORT_CAP_INACTIVE
            if ((capability & SND_SEQ_PORT_CAP_INACTIVE) != 0)
                continue;
#endif
            Device device;
            device.caps.name = snd_seq_port_info_get_name(port);
            device.caps.technology = technologyOfPortType(snd_seq_port_info_get_type(port));
            device.client = clientId;
            device.port = snd_seq_port_info_get_port(port);
            // Only a card's plain MIDI port has a rawmidi device behind it: a synthesizer of
            // the same card would otherwise be mistaken for the card's MIDI output.
            if (kernel && card >= 0 && device.caps.technology == Technology::hardwarePort)
                device.rawmidi = RawmidiAddress{card, device.port / subdevicesPerDevice,
                                                device.port % subdevicesPerDevice};
            devices.push_back(std::move(device));
        }
    }
    snd_seq_close(seq);
    return devices;
}

std::uint32_t AlsaOutputService::deviceCount()
{
    devices = listDevices();
    return static_cast<std::uint32_t>(devices.size());
}

Result AlsaOutputService::deviceCaps(std::uint32_t index, DeviceCaps& caps)
{
    if (devices.empty())
        static_cast<void>(deviceCount());
    if (index >= devices.size())
        return errorBadDevice;
    caps = devices[index].caps;
    return success;
}

Result AlsaOutputService::open(std::uint32_t index, OutputCallback callback, void* instance,
                               std::unique_ptr<OutputPort>& port)
{
    if (devices.empty())
        static_cast<void>(deviceCount());
    lastOpen = {};
    if (index >= devices.size())
        return errorBadDevice;
    lastOpen.port = addressOf(devices[index], "");
    // Client and port numbers are given again to what is plugged in later.
    const std::vector<Device> now = listDevices();
    const std::optional<std::uint32_t> found = findListedPort(devices, index, now);
    if (!found) {
        lastOpen.error = {0, "the port is gone, or cannot be told from another of its name"};
        return errorDeviceGone;
    }
    const Device& device = now[*found];
    lastOpen.port = addressOf(device, "");
    // Taken before the device is touched, so that a second program leaves the first's
    // transfer alone.
    std::optional<DeviceLock> lock;
    const LockSlot slot = device.rawmidi
                              ? cardDeviceSlot(device.rawmidi->card, device.rawmidi->device)
                              : sequencerPortSlot(device.client, device.port);
    if (const Result locked = DeviceLock::take(slot, lock, lastOpen.error); locked != success)
        return locked;
    std::unique_ptr<ChunkWriter> writer;
    // The sequencer cannot pace a card's device, rawmidi can: prefer it while it is free.
    lastOpen.port = addressOf(device, "raw MIDI");
    Result opened = device.rawmidi
                        ? RawmidiWriter::open(rawmidiName(*device.rawmidi), writer, lastOpen.error)
                        : errorBadDevice;
    if (opened != success) {
        lastOpen.port.path = "sequencer";
        SequencerWriter::DriverBuffer buffer;
        if (device.rawmidi)
            buffer = {rawmidiInfoPath(*device.rawmidi), device.rawmidi->subdevice};
        opened = SequencerWriter::open(device.client, device.port, std::move(buffer), writer,
                                       lastOpen.error);
    }
    if (opened != success)
        return opened;
    writer->hold(std::move(*lock));
    lastOpen.error = {};
    return AlsaOutputPort::open(std::move(writer), lastOpen.port, callback, instance, port);
}

PortDetail AlsaOutputService::openDetail(std::uint32_t, Result failed) const
{
    if (lastOpen.error.text.empty())
        return {lastOpen.port, resultError(failed)};
    return lastOpen;
}

}  // namespace midi
