#pragma once

#include "platform/keep_awake.h"

#include <memory>

namespace platform {

// A logind inhibitor lock ("sleep:idle", mode "block") on the system bus. The lock is a file
// descriptor: closing it, or the process ending in any way, releases it.
[[nodiscard]] std::unique_ptr<KeepAwake> takeLogindInhibitor();

}  // namespace platform
