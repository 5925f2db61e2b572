// Writes a stand-in application image with the shipped layout: SysEx messages end to end,
// lengths cycling 682, 686, 686 and the last one 462, data bytes from a fixed pseudo-random
// sequence. Usage: make_standin_image OUTPUT [MESSAGES]   (556 messages by default)
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_standin_image OUTPUT [MESSAGES]\n";
        return 2;
    }
    const long messages = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 556;
    if (messages < 1) {
        std::cerr << "make_standin_image: MESSAGES must be at least 1\n";
        return 2;
    }
    constexpr std::size_t cycle[] = {682, 686, 686};
    constexpr std::size_t lastLength = 462;

    std::vector<std::uint8_t> image;
    std::uint32_t state = 0x2545F491;  // xorshift32: the same bytes on every build
    for (long m = 0; m < messages; ++m) {
        const std::size_t length = m + 1 == messages ? lastLength : cycle[m % 3];
        image.push_back(0xF0);
        for (std::size_t i = 2; i < length; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.push_back(static_cast<std::uint8_t>(state & 0x7F));
        }
        image.push_back(0xF7);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::cerr << "make_standin_image: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
