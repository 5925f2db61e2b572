#pragma once

#include <climits>
#include <cstddef>

// Paths are kept in fixed buffers as long as the system allows a path, the terminating NUL
// included. On Windows they are wide, so that names outside the ANSI code page survive.
#ifdef _WIN32
using PathChar = wchar_t;
#define PATH_TEXT(text) L##text
#else
using PathChar = char;
#define PATH_TEXT(text) text
#endif
inline constexpr std::size_t maxPath = PATH_MAX;
using PathBuffer = PathChar[maxPath];

// Each operation either fits its result into the buffer or leaves the buffer as it was and
// returns false; none writes past the buffer. A separator is '/', and on Windows '\' too.

// Copies `source` into `path`.
[[nodiscard]] bool CopyPath(PathBuffer& path, const PathChar* source);

// Replaces the extension of the last component (from its last '.') with `extension`, or
// appends `extension` when the last component has none.
[[nodiscard]] bool RenameExtension(PathBuffer& path, const PathChar* extension);

// The last component: what follows the last separator, or the whole path.
[[nodiscard]] const PathChar* FindFileName(const PathChar* path);

// Cuts the last component and the separator before it; a root "/" stays.
void RemoveFileSpec(PathBuffer& path);

// Adds a separator unless the path is empty (the current directory) or already ends in one.
[[nodiscard]] bool AddSeparator(PathBuffer& path);

// Appends `tail` as it is.
[[nodiscard]] bool AppendPath(PathBuffer& path, const PathChar* tail);
