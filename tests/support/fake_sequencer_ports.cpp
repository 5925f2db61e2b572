/*
 * Answers the alsa-lib calls that list sequencer clients and ports from the vector behind ports(),
 * so a test decides what is found by filling it. A caller sets a starting client or port in an
 * info struct, and each query moves that struct on to the next match until -ENOENT ends the walk.
 * The getters then read the struct the query filled. The rawmidi calls keep no state and return
 * fixed results.
 */
#include "support/fake_sequencer_ports.h"

#include <alsa/asoundlib.h>

#include <cerrno>

// alsa-lib's header only declares this type, so the fake can lay it out freely. Callers get its
// size from snd_seq_client_info_sizeof.
struct _snd_seq_client_info {
    int client;
};

struct _snd_seq_port_info {
    int client;
    int port;
    // Borrowed from ports() by snd_seq_query_next_port; a change to the vector that moves its
    // elements leaves it dangling.
    const fake_sequencer::Port* found;
};

namespace fake_sequencer {

std::vector<Port>& ports()
{
    static std::vector<Port> listed;
    return listed;
}

}  // namespace fake_sequencer

size_t snd_seq_client_info_sizeof()
{
    return sizeof(snd_seq_client_info_t);
}

size_t snd_seq_port_info_sizeof()
{
    return sizeof(snd_seq_port_info_t);
}

void snd_seq_client_info_set_client(snd_seq_client_info_t* info, int client)
{
    info->client = client;
}

int snd_seq_query_next_client(snd_seq_t*, snd_seq_client_info_t* info)
{
    // Takes the first larger client, so the list must ascend and a client with two ports is
    // reported once. With ports 20:0, 20:1 and 24:0, a start of -1 gives 20, then 24, then
    // -ENOENT.
    for (const fake_sequencer::Port& port : fake_sequencer::ports()) {
        if (port.client > info->client) {
            info->client = port.client;
            return 0;
        }
    }
    return -ENOENT;
}

int snd_seq_client_info_get_client(const snd_seq_client_info_t* info)
{
    return info->client;
}

snd_seq_client_type_t snd_seq_client_info_get_type(const snd_seq_client_info_t*)
{
    return SND_SEQ_KERNEL_CLIENT;
}

int snd_seq_client_info_get_card(const snd_seq_client_info_t* info)
{
    // Client 20 is card 4; a client below 16 gives a negative card.
    return info->client - 16;
}

void snd_seq_port_info_set_client(snd_seq_port_info_t* info, int client)
{
    info->client = client;
}

void snd_seq_port_info_set_port(snd_seq_port_info_t* info, int port)
{
    info->port = port;
}

int snd_seq_query_next_port(snd_seq_t*, snd_seq_port_info_t* info)
{
    for (const fake_sequencer::Port& port : fake_sequencer::ports()) {
        // The comparison is strict, so a walk must start at -1 to find port 0.
        if (port.client == info->client && port.port > info->port) {
            info->port = port.port;
            info->found = &port;
            return 0;
        }
    }
    return -ENOENT;
}

unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t*)
{
    return SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
}

const char* snd_seq_port_info_get_name(const snd_seq_port_info_t* info)
{
    // Needs a successful port query first, which sets found. The text belongs to the listed Port
    // and lasts no longer than its name.
    return info->found->name.c_str();
}

unsigned int snd_seq_port_info_get_type(const snd_seq_port_info_t*)
{
    return SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
}

int snd_seq_port_info_get_port(const snd_seq_port_info_t* info)
{
    return info->port;
}

// Every rawmidi device is busy; the rest is never reached.
int snd_rawmidi_open(snd_rawmidi_t**, snd_rawmidi_t**, const char*, int)
{
    return -EBUSY;
}

int snd_rawmidi_close(snd_rawmidi_t*)
{
    return 0;
}

int snd_rawmidi_drop(snd_rawmidi_t*)
{
    return 0;
}

int snd_rawmidi_params(snd_rawmidi_t*, snd_rawmidi_params_t*)
{
    return -ENODEV;
}

size_t snd_rawmidi_params_sizeof()
{
    // Not zero, so that a caller's allocation has a size; no function here looks inside the
    // struct.
    return 1;
}

int snd_rawmidi_params_current(snd_rawmidi_t*, snd_rawmidi_params_t*)
{
    return -ENODEV;
}

size_t snd_rawmidi_params_get_buffer_size(const snd_rawmidi_params_t*)
{
    return 0;
}

int snd_rawmidi_params_set_avail_min(snd_rawmidi_t*, snd_rawmidi_params_t*, size_t)
{
    return -ENODEV;
}

int snd_rawmidi_params_set_no_active_sensing(snd_rawmidi_t*, snd_rawmidi_params_t*, int)
{
    return -ENODEV;
}

int snd_rawmidi_poll_descriptors(snd_rawmidi_t*, struct pollfd*, unsigned int)
{
    return -ENODEV;
}

int snd_rawmidi_poll_descriptors_count(snd_rawmidi_t*)
{
    return 0;
}

int snd_rawmidi_poll_descriptors_revents(snd_rawmidi_t*, struct pollfd*, unsigned int,
                                         unsigned short*)
{
    return -ENODEV;
}

int snd_rawmidi_status(snd_rawmidi_t*, snd_rawmidi_status_t*)
{
    return -ENODEV;
}

size_t snd_rawmidi_status_sizeof()
{
    return 1;
}

size_t snd_rawmidi_status_get_avail(const snd_rawmidi_status_t*)
{
    return 0;
}

ssize_t snd_rawmidi_write(snd_rawmidi_t*, const void*, size_t)
{
    return -ENODEV;
}

const char* snd_strerror(int)
{
    return "fake";
}

int snd_lib_error_set_handler(snd_lib_error_handler_t)
{
    return 0;
}
