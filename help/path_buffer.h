#pragma once

#include <climits>
#include <cstddef>

// Paths are kept in fixed buffers as long as the system allows a path, the terminating NUL
// included.
inline constexpr std::size_t maxPath = PATH_MAX;
using PathBuffer = char[maxPath];

// Each operation either fits its result into the buffer or leaves the buffer as it was and
// returns false; none writes past the buffer.

// Copies `source` into `path`.
[[nodiscard]] bool CopyPath(PathBuffer& path, const char* source);

// Replaces the extension of the last component (from its last '.') with `extension`, or
// appends `extension` when the last component has none.
[[nodiscard]] bool RenameExtension(PathBuffer& path, const char* extension);

// The last component: what follows the last '/', or the whole path.
[[nodiscard]] const char* FindFileName(const char* path);

// Cuts the last component and the separator before it; a root "/" stays.
void RemoveFileSpec(PathBuffer& path);

// Adds a '/' unless the path is empty (the current directory) or already ends in one.
[[nodiscard]] bool AddSeparator(PathBuffer& path);

// Appends `tail` as it is.
[[nodiscard]] bool AppendPath(PathBuffer& path, const char* tail);
