#pragma once

#include "support/malloc_copy.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

// The stand-in image with the shipped layout, made at build time; TRANSFER_IMAGE names it.
inline std::vector<std::uint8_t> readTransferImage()
{
    std::ifstream in(TRANSFER_IMAGE, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> image(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!in || image.empty())
        throw std::runtime_error("cannot read " TRANSFER_IMAGE);
    return image;
}
