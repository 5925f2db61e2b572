// Windows' execution state through a stand-in for SetThreadExecutionState: set for as long as
// the lock lives, cleared after; wine never suspends, so the real call is only made.
#include "platform/execution_state_awake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<EXECUTION_STATE> calls;
EXECUTION_STATE answer = ES_CONTINUOUS;

EXECUTION_STATE WINAPI recordingCall(EXECUTION_STATE flags)
{
    calls.push_back(flags);
    return answer;
}

TEST(ExecutionStateAwake, SetsTheStateWhileItLivesAndClearsItAfter)
{
    calls.clear();
    answer = ES_CONTINUOUS;
    {
        const std::unique_ptr<platform::KeepAwake> awake =
            platform::holdExecutionState(&recordingCall);
        ASSERT_NE(awake, nullptr);
        EXPECT_EQ(awake->State(), "held");
        EXPECT_EQ(calls, std::vector<EXECUTION_STATE>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED});
    }
    EXPECT_EQ(calls,
              (std::vector<EXECUTION_STATE>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
}

TEST(ExecutionStateAwake, AFailedCallSaysSoAndClearsNothing)
{
    calls.clear();
    answer = 0;
    {
        const std::unique_ptr<platform::KeepAwake> awake =
            platform::holdExecutionState(&recordingCall);
        ASSERT_NE(awake, nullptr);
        EXPECT_EQ(awake->State(), "refused: SetThreadExecutionState failed");
    }
    EXPECT_EQ(calls, std::vector<EXECUTION_STATE>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED});
}

TEST(ExecutionStateAwake, TheSystemCallIsTaken)
{
    EXPECT_EQ(platform::keepAwake()->State(), "held");
}

}  // namespace
