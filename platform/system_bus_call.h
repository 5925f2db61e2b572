#pragma once

#include "platform/dbus_message.h"
#include "platform/file_descriptor.h"

#include <chrono>
#include <string>

namespace platform {

// The answer to a call on the system bus that returns a file descriptor.
struct BusAnswer {
    enum class Kind { descriptor, error, noBus, noAnswer };
    Kind kind = Kind::noBus;
    FileDescriptor descriptor{-1};  // closed on exec
    std::string errorName;          // of an error
    std::string text;               // an error's text, or why there is no bus
};

// Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS, or the usual socket) and makes `call`
// there, without a blocking library call: every wait, from the connection on, ends by
// `deadline`. A bus that accepts and never answers gives noBus then.
[[nodiscard]] BusAnswer CallForDescriptor(dbus::MethodCall call,
                                          std::chrono::steady_clock::time_point deadline);

}  // namespace platform
