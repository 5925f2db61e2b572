#pragma once

#include "platform/files/path_buffer.h"

#include <cstdint>

enum class WriteResult {
    written,
    // A file could not be created because its directory takes no files from this user: no
    // permission, a read-only file system, or no such directory.
    directoryRefused,
    // Anything else: something other than a regular file in a file's place (a symbolic link,
    // a directory, a FIFO, a device), a file that cannot be written, a full disk, a path that
    // does not fit.
    failed,
};

// What becomes of a file already in a file's place.
enum class ExistingFile {
    // Cut and rewritten, keeping its owner and mode: in a directory shared with other files.
    truncate,
    // Rewritten whatever its mode: in a directory of the program's own. On POSIX it is
    // removed and created anew, a link or FIFO included; on Windows its read-only attribute
    // goes, and a link is refused as anywhere else. A directory in its place fails the write.
    replace,
};

// Writes `length` bytes from `bytes` as the whole content of the regular file `path`, created
// when missing. Never waits to open it, never writes through a symbolic link in its place,
// and writes into nothing but a regular file.
[[nodiscard]] WriteResult WriteRegularFile(const PathChar* path, const std::uint8_t* bytes,
                                           std::uint32_t length, ExistingFile existing);
