#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// A copy from malloc, as LoadResourceCopy gives it, for a transmitter to own.
inline std::uint8_t* mallocCopy(const std::uint8_t* bytes, std::size_t length)
{
    auto* copy = static_cast<std::uint8_t*>(std::malloc(length));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, bytes, length);
    return copy;
}
