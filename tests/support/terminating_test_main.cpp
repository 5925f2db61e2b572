#include "support/terminate_with_status.h"

#include <gtest/gtest.h>

// Ends the process at once with the tests' status, printed last: under wine a process that
// used the ALSA sequencer crashes on the normal way out, in wine's own MIDI notify thread, and
// now and then even while it ends itself like this.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    terminateWithStatus(RUN_ALL_TESTS());
}
