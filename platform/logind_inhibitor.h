#pragma once

#include "platform/keep_awake.h"

#include <chrono>
#include <memory>

namespace platform {

// How long logind may take to answer: its first check after boot waits for polkit to start,
// which took up to 8 s on a loaded machine.
inline constexpr std::chrono::seconds logindAnswerTime{25};

// A logind inhibitor lock ("sleep:idle", mode "block") on the system bus, asked for on a thread
// of its own: the caller never waits, and the lock is kept whenever it comes while the result
// lives. The lock is a file descriptor: closing it, or the process ending in any way, releases
// it; one that comes after the result has gone is closed at once. The asking thread holds
// nothing that the process's exit waits for.
[[nodiscard]] std::unique_ptr<KeepAwake> takeLogindInhibitor();

}  // namespace platform
