#pragma once

#include "platform/keep_awake.h"

#include <windows.h>

#include <memory>

namespace platform {

// SetThreadExecutionState's shape, so that a test can stand in for it.
using SetExecutionState = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE flags);

// Keeps the system from sleeping by `call(ES_CONTINUOUS | ES_SYSTEM_REQUIRED)`, cleared with
// `call(ES_CONTINUOUS)` when the result goes; a failed call leaves nothing to clear. Never
// waits. The state belongs to the calling thread: take and release it on the same one.
[[nodiscard]] std::unique_ptr<KeepAwake> holdExecutionState(SetExecutionState call);

}  // namespace platform
