#include "platform/files/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Another writer holds the lock for one line or one trim, far less than this unless it is
// stopped; the window must not wait on it longer.
constexpr auto lockWait = std::chrono::milliseconds(250);

class OpenFile {
public:
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile()
    {
        if (fd >= 0)
            close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    void Reset(int descriptor)
    {
        if (fd >= 0)
            close(fd);
        fd = descriptor;
    }
    int fd;
};

bool IsRegular(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The history itself, never what a link points to; a link, FIFO or device in its place goes
// and a new file takes it, as the directory is the program's own.
int OpenHistory(const char* path)
{
    // Without waiting, or a FIFO in its place holds the caller until someone reads it.
    const int flags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path, flags, 0600);
    if (fd >= 0 && IsRegular(fd))
        return fd;
    if (fd >= 0)
        close(fd);
    else if (errno != ELOOP && errno != ENXIO)
        return -1;
    if (unlink(path) != 0)
        return -1;
    return open(path, flags | O_EXCL, 0600);
}

// Locks the file that `path` names now: one that a trim renamed away meanwhile is left for the
// new one. The size of the locked file goes to `size`.
bool LockCurrent(OpenFile& file, const char* path, off_t& size)
{
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    while (true) {
        if (flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat opened {};
            struct stat named {};
            if (fstat(file.fd, &opened) != 0)
                return false;
            if (lstat(path, &named) == 0 && named.st_dev == opened.st_dev &&
                named.st_ino == opened.st_ino) {
                size = opened.st_size;
                return true;
            }
            file.Reset(OpenHistory(path));
            if (file.fd < 0)
                return false;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool WriteAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t done = write(fd, bytes, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

bool ReadAt(int fd, std::string& into, off_t from)
{
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t done =
            pread(fd, into.data() + got, into.size() - got, from + static_cast<off_t>(got));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        got += static_cast<std::size_t>(done);
    }
    return true;
}

void CutBack(int fd, off_t size)
{
    // Nothing else to do where even that fails.
    if (ftruncate(fd, size) != 0)
        return;
}

// A writer killed inside its write can leave the start of its line: that part goes, so that
// the next line starts a line of its own.
void DropCutLine(int fd, off_t& size, std::size_t limit)
{
    if (size == 0)
        return;
    std::string tail(static_cast<std::size_t>(std::min<off_t>(size, static_cast<off_t>(limit))),
                     '\0');
    if (!ReadAt(fd, tail, size - static_cast<off_t>(tail.size())) || tail.back() == '\n')
        return;
    const std::size_t end = tail.rfind('\n');
    const bool wholeFileRead = tail.size() == static_cast<std::size_t>(size);
    if (end == std::string::npos && !wholeFileRead)
        return;
    const std::size_t cut = end == std::string::npos ? tail.size() : tail.size() - end - 1;
    const off_t whole = size - static_cast<off_t>(cut);
    if (ftruncate(fd, whole) == 0)
        size = whole;
}

// The newest whole lines that fit `limit`, or the newest line alone where none fits.
bool NewestLines(int fd, off_t size, std::size_t limit, const std::string& newest,
                 std::string& kept)
{
    if (newest.size() > limit) {
        kept = newest;
        return true;
    }
    // One byte before the tail too, to see whether the tail starts a line.
    std::string tail(limit + 1, '\0');
    if (!ReadAt(fd, tail, size - static_cast<off_t>(tail.size())))
        return false;
    const std::size_t cut = tail.find('\n');
    kept = cut + 1 == tail.size() ? newest : tail.substr(cut + 1);
    return true;
}

// Writes the kept lines to a file beside the history and renames it over the history: a kill
// at any moment leaves one whole file in its place. Called under the lock.
void Trim(int fd, const char* path, off_t size, std::size_t limit, const std::string& newest)
{
    PathBuffer fresh;
    std::string kept;
    if (!CopyPath(fresh, path) || !AppendPath(fresh, ".new") ||
        !NewestLines(fd, size, limit, newest, kept))
        return;
    const int out = open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    const bool written = WriteAll(out, kept.data(), kept.size());
    if (close(out) != 0 || !written || rename(fresh, path) != 0)
        unlink(fresh);
}

}  // namespace

bool AppendHistoryLine(const char* path, const std::string& line, std::size_t limit)
{
    OpenFile file(OpenHistory(path));
    off_t size = 0;
    if (file.fd < 0 || !LockCurrent(file, path, size))
        return false;
    DropCutLine(file.fd, size, limit);
    const std::string whole = line + '\n';
    if (!WriteAll(file.fd, whole.data(), whole.size())) {
        // No part of it stays to have the next line glued to it.
        CutBack(file.fd, size);
        return false;
    }
    const off_t grown = size + static_cast<off_t>(whole.size());
    if (static_cast<std::size_t>(grown) > limit)
        Trim(file.fd, path, grown, limit, whole);
    return true;
}
