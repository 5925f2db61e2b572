/*
 * Checks what outputBufferEmpty reads from the text the kernel shows under /proc/asound for a
 * rawmidi device. Each case gives such a text and a subdevice number and expects true, false or no
 * answer, the last when the text does not tell.
 */
#include "platform/midi/alsa/alsa_rawmidi_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// /proc/asound/card0/midi0 of a serial MIDI card whose output and input snd-seq-midi has open.
constexpr const char* openedByTheSequencer =
    "Serial MIDI\n\nOutput 0\n  Tx bytes     : 29856\n  Owner PID    : 132\n  Mode         : "
    "native\n"
    "  Buffer size  : 4096\n  Avail        : 4032\nInput 0\n  Rx bytes     : 0\n  Owner PID    : "
    "132\n"
    "  Buffer size  : 4096\n  Avail        : 0\n  Overruns     : 0\n";

struct Case {
    const char* what;
    std::string info;
    int subdevice;
    // True where Avail equals Buffer size, false where it is smaller, and none where the output's
    // section is absent or lacks these fields: 4032 of 4096 leaves 64 bytes waiting.
    std::optional<bool> empty;
};

TEST(RawmidiStatus, TellsWhetherAnOpenOutputsBufferHasEmptied)
{
    // The owner is 0 here, and the answer still comes from the buffer fields.
    const std::string drained =
        "Serial MIDI\n\nOutput 0\n  Tx bytes     : 6\n  Owner PID    : 0\n  Mode         : native\n"
        "  Buffer size  : 4096\n  Avail        : 4096\n";
    // Output 0 is empty at 4096 of 4096, while Output 1 still holds 6 bytes at 4090, so reading
    // the wrong section turns either answer round.
    const std::string twoOutputs =
        "Gadget\n\nOutput 0\n  Tx bytes     : 0\n  Owner PID    : 9\n  Mode         : native\n"
        "  Buffer size  : 4096\n  Avail        : 4096\nOutput 1\n  Tx bytes     : 70\n"
        "  Owner PID    : 9\n  Mode         : native\n  Buffer size  : 4096\n  Avail        : "
        "4090\n";
    const Case cases[] = {
        {"bytes still in the buffer", openedByTheSequencer, 0, false},
        {"every byte taken by the driver", drained, 0, true},
        {"the second subdevice's own fields", twoOutputs, 1, false},
        {"the first of two", twoOutputs, 0, true},
        // Not open: only the count; the input's buffer below says nothing about the output.
        {"an output nobody has open",
         "Serial MIDI\n\nOutput 0\n  Tx bytes     : 0\nInput 0\n"
         "  Rx bytes     : 0\n  Buffer size  : 4096\n  Avail        : 4096\n",
         0, std::nullopt},
        {"a subdevice the device does not have", drained, 2, std::nullopt},
        {"Output 10 is not Output 1",
         "X\n\nOutput 10\n  Buffer size  : 4096\n  Avail        : 4096\n", 1, std::nullopt},
        {"an unreadable file", "", 0, std::nullopt},
    };
    for (const Case& tested : cases)
        EXPECT_EQ(midi::outputBufferEmpty(tested.info, tested.subdevice), tested.empty)
            << tested.what;
}

}  // namespace
