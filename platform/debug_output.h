#pragma once

namespace platform {

// Whether the libraries' own messages, kept quiet for users, should reach standard error:
// TESSARO_UPDATER_DEBUG=1. Looked up at each call, so that a test can switch it.
[[nodiscard]] bool debugOutputWanted();

// One line on standard error when debugOutputWanted().
void printDebugLine(const char* text);

}  // namespace platform
