// The ALSA service against a stand-in sequencer whose client and port numbers are given to
// other devices between the listing and the opening, as the kernel does once a device goes.
#include "platform/midi/alsa/alsa_output_service.h"

#include "support/case_name.h"
#include "support/fake_sequencer.h"
#include "support/fake_sequencer_ports.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using fake_sequencer::Port;

void ignore(midi::OutputMessage, void*, midi::BufferHeader*) {}

// One scenario in two snapshots: `listed` is what the sequencer has when the service lists it,
// `now` what it has when the port is opened. `picked` is an index into `listed`, so it says
// nothing about a place in `now`.
struct RenumberCase {
    const char* name;
    std::vector<Port> listed;
    std::uint32_t picked;
    std::vector<Port> now;
    std::optional<std::pair<int, int>> connected;  // client and port; none: errorDeviceGone
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure, where
// it would otherwise dump the struct's bytes.
void PrintTo(const RenumberCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class Renumbered : public testing::TestWithParam<RenumberCase> {};

TEST_P(Renumbered, OpensThePickedPortWhereverItIsNowOrNone)
{
    const RenumberCase& tested = GetParam();
    fake_sequencer::ports() = tested.listed;
    midi::AlsaOutputService service;
    // The count is taken before the ports change, which proves that the service has seen the old
    // list; without that, `picked` could count into the new one.
    ASSERT_EQ(service.deviceCount(), tested.listed.size());
    fake_sequencer::ports() = tested.now;

    std::unique_ptr<midi::OutputPort> port;
    const midi::Result opened = service.open(tested.picked, &ignore, nullptr, port);
    if (tested.connected) {
        ASSERT_EQ(opened, midi::success);
        EXPECT_EQ(fake_sequencer::state().connectedClient, tested.connected->first);
        EXPECT_EQ(fake_sequencer::state().connectedPort, tested.connected->second);
        EXPECT_EQ(port->close(), midi::success);
    } else {
        EXPECT_EQ(opened, midi::errorDeviceGone);
        EXPECT_EQ(port, nullptr);
        EXPECT_FALSE(fake_sequencer::state().connected) << "connected to another device";
    }
}

// The expected results follow one rule: the old numbers count while they still carry the old name,
// else the name must be found exactly once. In "swapped" the pick is 28:0 "Unit MIDI 1"; 28:0 is
// now "A MIDI 1", and the name's one other place gives 24:0. In "duplicatedBesideIt" 24:0 still
// matches in both, so the second unit of that name does not matter. In "pickedOfTwoReplugged" 24:0
// is gone and the name stands at 28:0 and 32:0, so nothing is opened.
INSTANTIATE_TEST_SUITE_P(
    Ports, Renumbered,
    testing::Values(
        RenumberCase{
            "unchanged", {{20, 0, "Unit MIDI 1"}}, 0, {{20, 0, "Unit MIDI 1"}}, std::pair{20, 0}},
        RenumberCase{
            "renamed", {{20, 0, "Unit MIDI 1"}}, 0, {{20, 0, "Other MIDI 1"}}, std::nullopt},
        RenumberCase{"pluggedInAgainUnderNewNumbers",
                     {{20, 0, "A MIDI 1"}, {24, 0, "Unit MIDI 1"}},
                     1,
                     {{20, 0, "A MIDI 1"}, {28, 0, "Unit MIDI 1"}},
                     std::pair{28, 0}},
        RenumberCase{"unplugged", {{20, 0, "Unit MIDI 1"}}, 0, {}, std::nullopt},
        // Two units of one model: the one not picked comes back under new numbers.
        RenumberCase{"otherOfTwoReplugged",
                     {{24, 0, "Unit MIDI 1"}, {28, 0, "Unit MIDI 1"}},
                     1,
                     {{28, 0, "Unit MIDI 1"}, {32, 0, "Unit MIDI 1"}},
                     std::pair{28, 0}},
        // The picked one comes back: which of the two it is cannot be told.
        RenumberCase{"pickedOfTwoReplugged",
                     {{24, 0, "Unit MIDI 1"}, {28, 0, "Unit MIDI 1"}},
                     0,
                     {{28, 0, "Unit MIDI 1"}, {32, 0, "Unit MIDI 1"}},
                     std::nullopt},
        RenumberCase{"bothOfTwoReplugged",
                     {{24, 0, "Unit MIDI 1"}, {28, 0, "Unit MIDI 1"}},
                     1,
                     {{32, 0, "Unit MIDI 1"}, {36, 0, "Unit MIDI 1"}},
                     std::nullopt},
        RenumberCase{"swapped",
                     {{24, 0, "A MIDI 1"}, {28, 0, "Unit MIDI 1"}},
                     1,
                     {{24, 0, "Unit MIDI 1"}, {28, 0, "A MIDI 1"}},
                     std::pair{24, 0}},
        RenumberCase{"duplicatedBesideIt",
                     {{24, 0, "Unit MIDI 1"}},
                     0,
                     {{24, 0, "Unit MIDI 1"}, {28, 0, "Unit MIDI 1"}},
                     std::pair{24, 0}},
        RenumberCase{"duplicatedWhileItWasReplugged",
                     {{24, 0, "Unit MIDI 1"}},
                     0,
                     {{28, 0, "Unit MIDI 1"}, {32, 0, "Unit MIDI 1"}},
                     std::nullopt}),
    caseName<RenumberCase>);

}  // namespace
