#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

// The stand-in image with the shipped layout, made at build time; TRANSFER_IMAGE names it.
inline std::vector<std::uint8_t> readTransferImage()
{
    std::ifstream in(TRANSFER_IMAGE, std::ios::binary);
    std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (image.empty())
        throw std::runtime_error("cannot read " TRANSFER_IMAGE);
    return image;
}

// A copy from malloc, as LoadResourceCopy gives it, for a transmitter to own.
inline std::uint8_t* mallocCopy(const std::uint8_t* bytes, std::size_t length)
{
    auto* copy = static_cast<std::uint8_t*>(std::malloc(length));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, bytes, length);
    return copy;
}
