#pragma once

#include <memory>

namespace platform {

// Keeps the machine from suspending, and the session from its idle action, while it exists:
// an update cut short leaves the unit with part of its software.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
};

// Null when the system offers no way (no system bus, no logind); then, with
// TESSARO_UPDATER_DEBUG=1, one line on standard error says why.
[[nodiscard]] std::unique_ptr<KeepAwake> keepAwake();

}  // namespace platform
