// The sequencer writer against a stand-in for alsa-lib's sequencer, whose device may go at any
// moment. The real kernel's sequencer is the kernel test's.
#include "platform/midi/alsa/alsa_sequencer_writer.h"

#include "support/case_name.h"
#include "support/fake_sequencer.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The address given to open(), which each event sent must carry.
constexpr int client = 24;
constexpr int port = 1;

struct UnplugCase {
    const char* name;
    std::optional<std::size_t> unplugAfterEvents;  // counted over both chunks
    midi::Result first;                            // what writing each chunk gives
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
    // Nothing signals this descriptor during the test, so neither write ends early because of a
    // cancel.
    const int cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(cancelFd, 0);
    std::unique_ptr<midi::ChunkWriter> writer;
    midi::SystemError error;
    ASSERT_EQ(midi::SequencerWriter::open(client, port, {}, writer, error), midi::success);
    // Set only once the writer is open, so that the device goes during the writes and not before
    // them.
    fake_sequencer::state().unplugAfterEvents = GetParam().unplugAfterEvents;
    // One system exclusive message cut in two: 0xF0 starts it here and 0xF7 ends it in the second
    // chunk. Neither chunk is a whole message.
    const std::vector<std::uint8_t> opening{0xF0, 0x00, 0x20, 0x33};
    const std::vector<std::uint8_t> closing{0x7F, 0xF7};

    EXPECT_EQ(writer->write(opening.data(), 4, cancelFd), GetParam().first);
    EXPECT_EQ(writer->write(closing.data(), 2, cancelFd), GetParam().second);

    const auto& events = fake_sequencer::state().events;
    // Fatal, because the lines below index into the events.
    ASSERT_EQ(events.size(), GetParam().eventsSent);
    EXPECT_EQ(events[0].bytes, opening) << "verbatim, though it starts a message it does not end";
    if (events.size() == 2) {
        EXPECT_EQ(events[1].bytes, closing);
    }
    for (const auto& event : events)
        EXPECT_TRUE(event.destClient == client && event.destPort == port)
            << "sent to the port itself";
    // Destroying the writer is what closes the sequencer, so the state is looked at only
    // afterwards.
    writer.reset();
    EXPECT_FALSE(fake_sequencer::state().open);
    ::close(cancelFd);
}

// The kernel's text about a card's rawmidi device whose output is open, as /proc shows it.
std::string driverBufferText(unsigned long avail)
{
    // The buffer size is fixed at 4096, so an avail of 4096 shows an empty buffer and 4000 shows
    // 96 bytes still in it.
    return "Serial MIDI\n\nOutput 0\n  Tx bytes     : 6\n  Owner PID    : 0\n"
           "  Mode         : native\n  Buffer size  : 4096\n  Avail        : " +
           std::to_string(avail) + "\n";
}

// Gives the writer a file of the test's own in place of the kernel's text, so that a test decides
// how full the driver's buffer looks. SetUp() does not write that file; each test calls
// showAvail() before it calls write().
class SequencerWriterDriverBuffer : public testing::Test {
protected:
    void SetUp() override
    {
        // The descriptor is opened by the member's initializer but checked here, where a fatal
        // failure keeps the test body from running.
        ASSERT_GE(cancelFd, 0);
        midi::SystemError error;
        ASSERT_EQ(midi::SequencerWriter::open(client, port, {infoFile, 0}, writer, error),
                  midi::success);
    }
    void TearDown() override
    {
        ::close(cancelFd);
        std::remove(infoFile.c_str());
    }
    void showAvail(unsigned long avail) const
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before write() can look at it.
        std::ofstream(infoFile) << driverBufferText(avail);
    }

    const std::string infoFile = testing::TempDir() + "sequencer_writer_midi0";
    const int cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::unique_ptr<midi::ChunkWriter> writer;
};

TEST_F(SequencerWriterDriverBuffer, IsDoneOnceTheDriversBufferHasEmptiedNotAfterTheWireTime)
{
    // 62,500 bytes take 20 s on a MIDI wire; a driver that has taken them all is done with them.
    const Watchdog watchdog(10s, "a chunk that the driver has taken");
    showAvail(4096);
    // A byte takes 10 bits on the wire at 31,250 bits a second: 625,000 / 31,250 = 20 s. That is
    // twice the watchdog's limit, so waiting out the wire time cannot pass.
    const std::vector<std::uint8_t> chunk(62'500, 0x10);
    EXPECT_EQ(writer->write(chunk.data(), static_cast<std::uint32_t>(chunk.size()), cancelFd),
              midi::success);
    ASSERT_EQ(fake_sequencer::state().events.size(), 1u);
    EXPECT_EQ(fake_sequencer::state().events[0].bytes, chunk);
}

TEST_F(SequencerWriterDriverBuffer, FailsAChunkWhoseDeviceGoesSoonAfterTheBufferHasEmptied)
{
    // USB MIDI: the driver has the last bytes in a transfer still in flight when the device
    // goes, and the kernel sees it go a few milliseconds later.
    const Watchdog watchdog(10s, "a device gone after its buffer emptied");
    showAvail(4096);
    fake_sequencer::state().unplugAfterLastEvent = 5ms;
    const std::vector<std::uint8_t> last{0x01, 0x02, 0x03, 0xF7};
    EXPECT_EQ(writer->write(last.data(), 4, cancelFd), midi::errorDeviceGone);
}

TEST_F(SequencerWriterDriverBuffer, ABufferThatDoesNotEmptyIsWaitedForNoLongerThanTheWireTime)
{
    const Watchdog watchdog(10s, "a chunk behind another program's bytes");
    // The 96 bytes never leave, as the file is not changed again, so only the time limit can end
    // the wait. For 4 bytes that is 40 / 31,250 s, about 1.3 ms, and the write still counts as a
    // success.
    showAvail(4000);
    const std::vector<std::uint8_t> chunk{0xF0, 0x7E, 0x7F, 0xF7};
    EXPECT_EQ(writer->write(chunk.data(), 4, cancelFd), midi::success);
    EXPECT_EQ(fake_sequencer::state().events.size(), 1u);
}

// With an unplug after 2 events the first chunk is sent and waited for while the device is there,
// so it succeeds; the second is sent too, but the device goes before it is done.
INSTANTIATE_TEST_SUITE_P(
    Moments, SequencerWriterUnplug,
    testing::Values(UnplugCase{"never", std::nullopt, midi::success, midi::success, 2},
                    // The second chunk is not even sent.
                    UnplugCase{"whileTheFirstChunkIsOnTheWire", 1, midi::errorDeviceGone,
                               midi::errorDeviceGone, 1},
                    UnplugCase{"whileTheLastChunkIsOnTheWire", 2, midi::success,
                               midi::errorDeviceGone, 2}),
    caseName<UnplugCase>);

}  // namespace
