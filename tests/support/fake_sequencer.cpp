/*
 * Keeps one process-wide State that the replaced calls read and write in place of a kernel.
 * Opening clears it, connecting records the destination, and sending copies an event's bytes into
 * it unless the connection has gone. The unplug cues take effect inside these calls, after which
 * sending and the subscription query answer -ENOENT.
 */
#include "support/fake_sequencer.h"

#include <alsa/asoundlib.h>

#include <cerrno>

// alsa-lib's header only declares this type and the next, so the fake is free to choose what they
// hold.
struct _snd_seq {
    int client;
};

struct _snd_seq_port_subscribe {
    snd_seq_addr_t sender;
    snd_seq_addr_t dest;
};

namespace fake_sequencer {

State& state()
{
    static State current;
    return current;
}

}  // namespace fake_sequencer

namespace {

constexpr int ownClient = 128;
constexpr int ownPort = 0;

fake_sequencer::State& fake()
{
    return fake_sequencer::state();
}

bool stillConnected()
{
    // No timer runs: a due time is noticed only when a call asks.
    if (fake().unplugAt && std::chrono::steady_clock::now() >= *fake().unplugAt)
        fake().connected = false;
    return fake().connected;
}

}  // namespace

int snd_seq_open(snd_seq_t** handle, const char*, int, int)
{
    // This wipes the cues too, so a test sets them after the open.
    fake() = {};
    fake().open = true;
    *handle = new snd_seq_t{ownClient};
    return 0;
}

int snd_seq_close(snd_seq_t* handle)
{
    delete handle;
    fake().open = false;
    return 0;
}

int snd_seq_set_client_name(snd_seq_t*, const char*)
{
    return 0;
}

int snd_seq_create_simple_port(snd_seq_t*, const char*, unsigned int, unsigned int)
{
    return ownPort;
}

int snd_seq_connect_to(snd_seq_t*, int, int destClient, int destPort)
{
    fake().connected = true;
    fake().connectedClient = destClient;
    fake().connectedPort = destPort;
    return 0;
}

int snd_seq_client_id(snd_seq_t* handle)
{
    return handle->client;
}

size_t snd_seq_port_subscribe_sizeof()
{
    return sizeof(snd_seq_port_subscribe_t);
}

void snd_seq_port_subscribe_set_sender(snd_seq_port_subscribe_t* info, const snd_seq_addr_t* addr)
{
    info->sender = *addr;
}

void snd_seq_port_subscribe_set_dest(snd_seq_port_subscribe_t* info, const snd_seq_addr_t* addr)
{
    info->dest = *addr;
}

int snd_seq_get_port_subscription(snd_seq_t*, snd_seq_port_subscribe_t* sub)
{
    const bool ours = sub->sender.client == ownClient && sub->sender.port == ownPort &&
                      sub->dest.client == fake().connectedClient &&
                      sub->dest.port == fake().connectedPort;
    return stillConnected() && ours ? 0 : -ENOENT;
}

int snd_seq_event_output_direct(snd_seq_t*, snd_seq_event_t* ev)
{
    if (!stillConnected())
        return -ENOENT;
    const auto* bytes = static_cast<const std::uint8_t*>(ev->data.ext.ptr);
    fake().events.push_back({ev->dest.client, ev->dest.port, {bytes, bytes + ev->data.ext.len}});
    // The event that meets the count is still sent: with 2, the second call succeeds and the third
    // gets -ENOENT.
    if (fake().unplugAfterEvents == fake().events.size())
        fake().connected = false;
    // Each event sent moves the time back, so it counts from the last one.
    if (fake().unplugAfterLastEvent)
        fake().unplugAt = std::chrono::steady_clock::now() + *fake().unplugAfterLastEvent;
    return static_cast<int>(ev->data.ext.len);
}

int snd_seq_poll_descriptors_count(snd_seq_t*, short)
{
    return 0;
}

int snd_seq_poll_descriptors(snd_seq_t*, struct pollfd*, unsigned int, short)
{
    return 0;
}
