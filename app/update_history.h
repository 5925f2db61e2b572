#pragma once

#include "transmit/failure_cause.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The update history, a file a user can attach to a support request: updates.log in the
// program's state directory, one line per transfer start and one per outcome. Beyond
// historyLimit bytes the oldest lines go.
inline constexpr std::size_t historyLimit = 64 * 1024;

// The versions each line names: the program's as its About box gives it, its build (the
// fixed version that Windows shows in the file's properties) and the image's it sends.
struct HistoryVersions {
    std::string program;
    std::string build;
    std::string image;
};

// The local time as the lines give it: 2026-12-18T23:40:01+0100.
[[nodiscard]] std::string HistoryTime();

// Each line names the process that wrote it.
[[nodiscard]] std::string HistoryStartLine(const std::string& time, const HistoryVersions& versions,
                                           std::int64_t processId, const std::string& port,
                                           std::uint32_t total);
// `outcome` is the box's text, or what ended the transfer without one; `awake` what became of
// the lock that kept the machine awake.
[[nodiscard]] std::string HistoryOutcomeLine(const std::string& time,
                                             const HistoryVersions& versions,
                                             std::int64_t processId, const std::string& outcome,
                                             const FailureCause& cause, const std::string& awake);

// Adds `line` at the end, whole or not at all. False when the history cannot be written,
// which must never stop an update.
bool AppendToHistory(const std::string& line);
