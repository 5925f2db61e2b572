#include "platform/files/regular_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

WriteResult OpenFailure(int error)
{
    const bool refused =
        error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR || error == ENOENT;
    return refused ? WriteResult::directoryRefused : WriteResult::failed;
}

}  // namespace

WriteResult WriteRegularFile(const char* path, const std::uint8_t* bytes, std::uint32_t length,
                             ExistingFile existing)
{
    // Without waiting, or a FIFO in the file's place holds the window until someone reads
    // it; without following a link there, which would redirect the write.
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    if (existing == ExistingFile::replace) {
        if (unlink(path) != 0 && errno != ENOENT)
            return OpenFailure(errno);
        flags |= O_EXCL;
    }
    const int fd = open(path, flags, 0666);
    if (fd < 0)
        return OpenFailure(errno);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        return WriteResult::failed;
    }
    // Only now is it cut: what was opened may have been a FIFO or a device.
    struct stat status {};
    const bool written =
        fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(fd, 0) == 0 &&
        (length == 0 || std::fwrite(bytes, 1, length, file) == length) && std::fflush(file) == 0;
    // A failed close can be the first sign of a full disk, so it counts too.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? WriteResult::written : WriteResult::failed;
}
