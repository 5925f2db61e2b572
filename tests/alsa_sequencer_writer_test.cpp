// The sequencer writer against a stand-in for alsa-lib's sequencer, whose device may go at any
// moment. The real kernel's sequencer is the kernel test's.
#include "platform/midi/alsa_sequencer_writer.h"

#include "support/case_name.h"
#include "support/fake_sequencer.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int client = 24;
constexpr int port = 1;

struct UnplugCase {
    const char* name;
    std::optional<std::size_t> unplugAfterEvents;  // counted over both chunks
    midi::Result first;                           // what writing each chunk gives
    midi::Result second;
    std::size_t eventsSent;
};

void PrintTo(const UnplugCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class SequencerWriterUnplug : public testing::TestWithParam<UnplugCase> {};

TEST_P(SequencerWriterUnplug, FailsTheChunkDuringOrAfterWhichTheDeviceWent)
{
    const Watchdog watchdog(10s, "sequencer writer");  // it waits out each chunk's wire time
    const int cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(cancelFd, 0);
    std::unique_ptr<midi::ChunkWriter> writer;
    midi::SystemError error;
    ASSERT_EQ(midi::SequencerWriter::open(client, port, writer, error), midi::success);
    fake_sequencer::state().unplugAfterEvents = GetParam().unplugAfterEvents;
    const std::vector<std::uint8_t> opening{0xF0, 0x00, 0x20, 0x33};
    const std::vector<std::uint8_t> closing{0x7F, 0xF7};

    EXPECT_EQ(writer->write(opening.data(), 4, cancelFd), GetParam().first);
    EXPECT_EQ(writer->write(closing.data(), 2, cancelFd), GetParam().second);

    const auto& events = fake_sequencer::state().events;
    ASSERT_EQ(events.size(), GetParam().eventsSent);
    EXPECT_EQ(events[0].bytes, opening) << "verbatim, though it starts a message it does not end";
    if (events.size() == 2) {
        EXPECT_EQ(events[1].bytes, closing);
    }
    for (const auto& event : events)
        EXPECT_TRUE(event.destClient == client && event.destPort == port) << "sent to the port itself";
    writer.reset();
    EXPECT_FALSE(fake_sequencer::state().open);
    ::close(cancelFd);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SequencerWriterUnplug,
    testing::Values(
        UnplugCase{"never", std::nullopt, midi::success, midi::success, 2},
        // The second chunk is not even sent.
        UnplugCase{"whileTheFirstChunkIsOnTheWire", 1, midi::errorDeviceGone, midi::errorDeviceGone, 1},
        UnplugCase{"whileTheLastChunkIsOnTheWire", 2, midi::success, midi::errorDeviceGone, 2}),
    caseName<UnplugCase>);

}  // namespace
