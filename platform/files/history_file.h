#pragma once

#include "platform/files/path_buffer.h"

#include <cstddef>
#include <string>

// Adds `line` and its newline at the end of the file `path`, created when missing: the line
// goes in whole or not at all, whoever else appends at the same time. Past `limit` bytes the
// oldest whole lines go, by a new file renamed over the old one, so that a program killed at
// any moment leaves the old file or the new one, never neither; the newest line stays even
// where it alone is longer. Only a regular file is appended to: a link or FIFO in its place
// is replaced, a directory fails. Waits a bounded time for another writer, then gives up.
[[nodiscard]] bool AppendHistoryLine(const PathChar* path, const std::string& line,
                                     std::size_t limit);
