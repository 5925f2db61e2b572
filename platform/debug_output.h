#pragma once

namespace platform {

// Whether the environment has TESSARO_UPDATER_DEBUG=1; looked up each time, so that a test can
// switch it.
[[nodiscard]] bool debugOutputWanted();

// One line on standard error when debugOutputWanted().
void printDebugLine(const char* text);

}  // namespace platform
