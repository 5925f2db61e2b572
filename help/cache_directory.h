#pragma once

#include "help/path_buffer.h"

// The program's own cache directory: $XDG_CACHE_HOME/tessaro-updater, or
// $HOME/.cache/tessaro-updater when XDG_CACHE_HOME is unset or not an absolute path. False
// when neither gives an absolute path or the result does not fit.
[[nodiscard]] bool CacheDirectoryPath(PathBuffer& directory);

// Creates `directory` with the parents it lacks, each readable by this user only (mode 0700);
// directories that exist stay as they are. False when one cannot be created.
[[nodiscard]] bool CreatePrivateDirectories(const char* directory);
