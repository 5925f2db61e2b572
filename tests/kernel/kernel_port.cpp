/*
 * Finds a MIDI port by name, first in the output service's list and then in the ALSA sequencer,
 * and joins both results in one KernelPort. Its card and port numbers then yield the rawmidi
 * device name, which a probe opens to learn whether the output is free. A separate scan looks for
 * a sequencer client by name.
 */
#include "kernel/kernel_port.h"

#include "platform/midi/alsa/alsa_rawmidi_status.h"

#include <alsa/asoundlib.h>

std::optional<KernelPort> findPort(midi::OutputService& service, const std::string& name)
{
    std::optional<KernelPort> found;
    const std::uint32_t count = service.deviceCount();
    for (std::uint32_t index = 0; index < count && !found; ++index) {
        midi::DeviceCaps caps;
        if (service.deviceCaps(index, caps) == midi::success &&
            caps.technology == midi::Technology::hardwarePort && caps.name == name)
            found = KernelPort{index, caps.name};
    }
    if (!found)
        return found;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return std::nullopt;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    bool located = false;
    while (!located && snd_seq_query_next_client(seq, client) >= 0) {
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (!located && snd_seq_query_next_port(seq, port) >= 0)
            if (found->name == snd_seq_port_info_get_name(port)) {
                found->client = snd_seq_port_info_get_client(port);
                found->port = snd_seq_port_info_get_port(port);
                found->card = snd_seq_client_info_get_card(client);
                located = true;
            }
    }
    snd_seq_close(seq);
    // A port that the service lists but the sequencer lacks counts as not found, so a returned
    // KernelPort has its client, port and card filled in.
    return located ? found : std::nullopt;
}

std::string rawmidiName(const KernelPort& port)
{
    // The sequencer port number packs device and subdevice, 32 subdevices to a device: port 33 on
    // card 1 is device 1, subdevice 1, so hw:1,1,1.
    return midi::rawmidiName({port.card, port.port / 32, port.port % 32});
}

int tryRawmidiOutput(const KernelPort& port)
{
    snd_rawmidi_t* output = nullptr;
    // Non-blocking mode makes a busy output fail at once with -EBUSY instead of waiting for its
    // holder to let go.
    const int opened =
        snd_rawmidi_open(nullptr, &output, rawmidiName(port).c_str(), SND_RAWMIDI_NONBLOCK);
    if (opened == 0)
        snd_rawmidi_close(output);
    return opened;
}

bool sequencerClientExists(const char* name)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return false;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_client_info_set_client(client, -1);
    bool exists = false;
    while (!exists && snd_seq_query_next_client(seq, client) >= 0)
        exists = std::string(snd_seq_client_info_get_name(client)) == name;
    snd_seq_close(seq);
    return exists;
}
