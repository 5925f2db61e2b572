#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The wire as a VM test's host records it: its bytes in one file, and in another a line
// "SECONDS TOTAL" for each piece that arrived, TOTAL the bytes so far.
struct WirePiece {
    double seconds;
    std::size_t total;
};

inline std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<WirePiece> readWireTimes(const char* path)
{
    std::vector<WirePiece> pieces;
    std::ifstream in(path);
    WirePiece piece{};
    while (in >> piece.seconds >> piece.total)
        pieces.push_back(piece);
    return pieces;
}
