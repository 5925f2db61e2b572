/*
 * Asks the ALSA output service for devices that do not exist, on a machine without a sequencer and
 * past the end of whatever list this machine gives, and expects errorBadDevice and a port that
 * stays null.
 */
#include "platform/midi/alsa/alsa_output_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

void ignore(midi::OutputMessage, void*, midi::BufferHeader*) {}

// Machines without sound support (build machines, containers) have no sequencer device.
TEST(AlsaOutputService, WithoutASequencerListsNothingAndOpensNothing)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer";
    midi::AlsaOutputService service;
    EXPECT_EQ(service.deviceCount(), 0u);
    midi::DeviceCaps caps;
    EXPECT_EQ(service.deviceCaps(0, caps), midi::errorBadDevice);
    std::unique_ptr<midi::OutputPort> port;
    EXPECT_EQ(service.open(0, &ignore, nullptr, port), midi::errorBadDevice);
    EXPECT_EQ(port, nullptr);
}

TEST(AlsaOutputService, IndexPastTheListIsABadDevice)
{
    midi::AlsaOutputService service;
    // The count is read from the running machine, so the first index past the list is tested with
    // or without devices; with none it is 0.
    const std::uint32_t count = service.deviceCount();
    midi::DeviceCaps caps;
    EXPECT_EQ(service.deviceCaps(count, caps), midi::errorBadDevice);
    std::unique_ptr<midi::OutputPort> port;
    EXPECT_EQ(service.open(count, &ignore, nullptr, port), midi::errorBadDevice);
    EXPECT_EQ(port, nullptr);
}

}  // namespace
