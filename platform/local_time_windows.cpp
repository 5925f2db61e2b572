/*
 * Breaks times down with localtime_s and gmtime_s, which here take the result struct first.
 */
#include "platform/local_time.h"

namespace platform {

std::tm localTime(std::time_t when)
{
    std::tm fields{};
    localtime_s(&fields, &when);
    return fields;
}

std::tm universalTime(std::time_t when)
{
    std::tm fields{};
    gmtime_s(&fields, &when);
    return fields;
}

}  // namespace platform
