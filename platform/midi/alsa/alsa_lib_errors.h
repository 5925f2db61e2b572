#pragma once

namespace midi {

// alsa-lib prints its own errors to stderr, also those the backend gets over (a busy rawmidi
// device that the sequencer then serves). Routes them through the program instead, for the
// whole process: silent unless the environment has TESSARO_UPDATER_DEBUG=1.
void routeAlsaLibErrors();

}  // namespace midi
