#pragma once

#include <cstdint>

namespace platform {

// Where a worker thread posts a (message, value) pair for the owner's thread.
// post() must return at once, be safe on any thread and keep the order of posting.
class NoticeSink {
public:
    virtual void post(std::uint32_t message, std::int32_t value) noexcept = 0;

protected:
    ~NoticeSink() = default;
};

}  // namespace platform
