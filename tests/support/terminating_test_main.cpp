#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

// Ends the process at once with the tests' status, printed last: under wine a process that
// used the ALSA sequencer crashes on the normal way out, in wine's own MIDI notify thread, and
// now and then even while it ends itself like this.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::printf("@@EXIT %d\n", status);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
