#include "platform/debug_output.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool debugOutputWanted()
{
    const char* debug = std::getenv("TESSARO_UPDATER_DEBUG");
    return debug != nullptr && std::strcmp(debug, "1") == 0;
}

}  // namespace platform
