#pragma once

#include "help/path_buffer.h"

// The instructions page's path: the help-file path with its extension replaced by ".htm".
// False when it does not fit.
[[nodiscard]] bool InstructionPagePath(PathBuffer& pagePath, const char* helpFilePath);

// The logo picture's path: "brenwick_logo.gif" in the page's directory. False when it does
// not fit.
[[nodiscard]] bool LogoPath(PathBuffer& logoPath, const char* pagePath);

enum class WriteResult {
    written,
    // A file could not be created because its directory takes no files from this user: no
    // permission, a read-only file system, or no such directory.
    directoryRefused,
    // Anything else: something in a file's place (a symbolic link, a directory), a file
    // that cannot be written, a full disk, a path that does not fit.
    failed,
};

// Writes the logo picture (resource 132) to its path and then the instructions page
// (resource 131) to `pagePath`, both created anew; neither is written through a symbolic
// link in its place. Stops at the first file that cannot be created or written, or whose
// path does not fit; nothing already written is removed, and the page is not touched when
// the logo fails.
[[nodiscard]] WriteResult WriteInstructionFiles(const char* pagePath);
