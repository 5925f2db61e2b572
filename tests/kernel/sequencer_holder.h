#pragma once

#include "kernel/kernel_port.h"

typedef struct _snd_seq snd_seq_t;

// Another program's connection to a port: it holds the port's rawmidi device.
class SequencerHolder {
public:
    explicit SequencerHolder(const KernelPort& target);
    ~SequencerHolder();
    SequencerHolder(const SequencerHolder&) = delete;
    SequencerHolder& operator=(const SequencerHolder&) = delete;

    [[nodiscard]] bool connected() const { return isConnected; }

private:
    snd_seq_t* seq = nullptr;
    bool isConnected = false;
};
