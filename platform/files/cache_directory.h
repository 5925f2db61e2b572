#pragma once

#include "platform/files/path_buffer.h"

// The program's own cache directory. On Windows %LOCALAPPDATA%\tessaro-updater; elsewhere
// $XDG_CACHE_HOME/tessaro-updater, or $HOME/.cache/tessaro-updater when XDG_CACHE_HOME is
// unset or not an absolute path. False when no absolute path is given or the result does not
// fit.
[[nodiscard]] bool CacheDirectoryPath(PathBuffer& directory);

// The program's own state directory, for its update history: on Windows the same folder;
// elsewhere $XDG_STATE_HOME/tessaro-updater, or $HOME/.local/state/tessaro-updater, as above.
[[nodiscard]] bool StateDirectoryPath(PathBuffer& directory);

// Makes `directory`, the cache or the state directory, ready for the program's files, created
// when missing: on POSIX with the parents it lacks, each mode 0700; on Windows inside a local
// application data directory that exists. False unless it is then a directory, not a link, and
// on POSIX one of this user's, whose mode is set to 0700.
[[nodiscard]] bool MakeCacheDirectory(const PathChar* directory);
