#pragma once

#include "platform/files/path_buffer.h"
#include "platform/files/regular_file_writer.h"

// The instructions page's path: the help-file path with its extension replaced by ".htm".
// False when it does not fit.
[[nodiscard]] bool InstructionPagePath(PathBuffer& pagePath, const PathChar* helpFilePath);

// The logo picture's path: "brenwick_logo.gif" in the page's directory. False when it does
// not fit.
[[nodiscard]] bool LogoPath(PathBuffer& logoPath, const PathChar* pagePath);

// Writes the logo picture (resource 132) to its path and then the instructions page
// (resource 131) to `pagePath`, each as WriteRegularFile does with `existing`. Stops at the
// first file that cannot be created or written, or whose path does not fit; nothing already
// written is removed, and the page is not touched when the logo fails.
[[nodiscard]] WriteResult WriteInstructionFiles(const PathChar* pagePath, ExistingFile existing);
