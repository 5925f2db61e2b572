// alsa-lib's own error messages go through the program: silent unless asked for.
#include "platform/midi/alsa/alsa_output_service.h"
#include "platform/midi/alsa/alsa_rawmidi_writer.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* debugVariable = "TESSARO_UPDATER_DEBUG";

struct DebugCase {
    const char* name;
    std::optional<const char*> value;
    bool printed;
};

class AlsaLibErrors : public testing::TestWithParam<DebugCase> {
protected:
    void TearDown() override { unsetenv(debugVariable); }
};

TEST_P(AlsaLibErrors, ArePrintedOnlyWithTheDebugVariable)
{
    const midi::AlsaOutputService service;  // the backend routes them as it starts
    if (GetParam().value)
        setenv(debugVariable, *GetParam().value, 1);
    else
        unsetenv(debugVariable);

    testing::internal::CaptureStderr();
    std::unique_ptr<midi::ChunkWriter> writer;
    midi::SystemError error;
    // A card that no machine has: alsa-lib complains before it fails.
    EXPECT_NE(midi::RawmidiWriter::open("hw:99,0,0", writer, error), midi::success);
    const std::string printed = testing::internal::GetCapturedStderr();

    if (GetParam().printed) {
        EXPECT_EQ(printed.rfind("ALSA lib ", 0), 0U) << printed;
        EXPECT_EQ(printed.back(), '\n');
    } else {
        EXPECT_EQ(printed, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Environment, AlsaLibErrors,
                         testing::Values(DebugCase{"unset", std::nullopt, false},
                                         DebugCase{"one", "1", true},
                                         DebugCase{"zero", "0", false}),
                         caseName<DebugCase>);

}  // namespace
