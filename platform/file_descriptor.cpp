#include "platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

FileDescriptor::~FileDescriptor()
{
    // Linux releases the descriptor even when close reports an error: never retry.
    if (fd >= 0)
        static_cast<void>(::close(fd));
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

bool FileDescriptor::addToCounter(std::uint64_t value) const
{
    ssize_t written = 0;
    do
        written = ::write(fd, &value, sizeof value);
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(sizeof value);
}

std::optional<std::uint64_t> FileDescriptor::takeCounter() const
{
    std::uint64_t count = 0;
    ssize_t read = 0;
    do
        read = ::read(fd, &count, sizeof count);
    while (read < 0 && errno == EINTR);
    if (read != static_cast<ssize_t>(sizeof count))
        return std::nullopt;
    return count;
}

}  // namespace platform
