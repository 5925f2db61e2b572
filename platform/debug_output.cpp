/*
 * Gates diagnostic lines on an environment variable that must be exactly "1"; unset or any other
 * value prints nothing.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool debugOutputWanted()
{
    const char* debug = std::getenv("TESSARO_UPDATER_DEBUG");
    return debug != nullptr && std::strcmp(debug, "1") == 0;
}

void printDebugLine(const char* text)
{
    if (debugOutputWanted())
        std::fprintf(stderr, "%s\n", text);
}

}  // namespace platform
