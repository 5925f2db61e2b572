#pragma once

#include <ctime>

namespace platform {

// `when` broken down in the local time zone and in UTC, as localtime and gmtime do, but safe
// on any thread. All fields are 0 where the system cannot give them.
[[nodiscard]] std::tm localTime(std::time_t when);
[[nodiscard]] std::tm universalTime(std::time_t when);

}  // namespace platform
