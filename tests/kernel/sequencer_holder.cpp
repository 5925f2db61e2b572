/*
 * Opens an ALSA sequencer client with one subscribable port and connects it to the target; the
 * connection lasts until the destructor closes the client, and a failed step leaves connected()
 * false.
 */
#include "kernel/sequencer_holder.h"

#include <alsa/asoundlib.h>

SequencerHolder::SequencerHolder(const KernelPort& target)
{
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        seq = nullptr;
        return;
    }
    snd_seq_set_client_name(seq, "Holder");
    const int own =
        snd_seq_create_simple_port(seq, "hold", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                   SND_SEQ_PORT_TYPE_APPLICATION);
    isConnected = own >= 0 && snd_seq_connect_to(seq, own, target.client, target.port) == 0;
}

SequencerHolder::~SequencerHolder()
{
    // Closing the client also removes its port and subscription.
    if (seq != nullptr)
        snd_seq_close(seq);
}
