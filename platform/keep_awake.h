#pragma once

#include <memory>
#include <string>

namespace platform {

// Keeps the machine from suspending, and the session from its idle action, while it exists:
// an update cut short leaves the unit with part of its software.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    // What became of the lock so far, for the update history: "held", or why not.
    [[nodiscard]] virtual std::string State() const = 0;
};

// Asks for the lock and returns at once: the answer may come while the transfer runs. Where
// the system gives none, State() says why and, with TESSARO_UPDATER_DEBUG=1, one line on
// standard error too.
[[nodiscard]] std::unique_ptr<KeepAwake> keepAwake();

}  // namespace platform
