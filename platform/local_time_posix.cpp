/*
 * Breaks times down with the reentrant localtime_r and gmtime_r, which fill the caller's own
 * struct.
 */
#include "platform/local_time.h"

namespace platform {

std::tm localTime(std::time_t when)
{
    std::tm fields{};
    localtime_r(&when, &fields);
    return fields;
}

std::tm universalTime(std::time_t when)
{
    std::tm fields{};
    gmtime_r(&when, &fields);
    return fields;
}

}  // namespace platform
