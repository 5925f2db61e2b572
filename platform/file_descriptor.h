#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Owns one raw descriptor and closes it once. Reads and writes of the 8-byte counter of an
// eventfd or timerfd descriptor move the whole count or report that they did not.
class FileDescriptor {
public:
    // Takes what the creating call returned; a negative value holds nothing.
    explicit FileDescriptor(int descriptor) noexcept : fd(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] bool isOpen() const { return fd >= 0; }
    [[nodiscard]] int get() const { return fd; }

    // False when the counter did not take `value`.
    [[nodiscard]] bool addToCounter(std::uint64_t value) const;
    // The count, which reading resets; nothing when it was 0 (on a non-blocking descriptor)
    // or the read failed.
    [[nodiscard]] std::optional<std::uint64_t> takeCounter() const;

private:
    int fd;
};

}  // namespace platform
