// Build-time check of the image to be built in: refuses one shorter than 6 bytes or larger
// than the transmitter takes, and warns when it is not a clean sequence of SysEx messages.
// Usage: check_image IMAGE STAMP
#include "transmit/syx_transmitter.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: check_image IMAGE STAMP\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
        std::cerr << "error: cannot read the application image " << argv[1] << '\n';
        return 1;
    }
    // Before reading it: an image too large is refused whatever it holds.
    const auto size = static_cast<std::uintmax_t>(in.tellg());
    if (size > SYXTransmitter::largestImage) {
        std::cerr << "error: the application image " << argv[1] << " holds " << size
                  << " bytes; the updater sends at most " << SYXTransmitter::largestImage << "\n";
        return 1;
    }
    in.seekg(0);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    if (image.size() < 6) {
        std::cerr << "error: the application image " << argv[1] << " holds " << image.size()
                  << " bytes; the updater needs at least 6\n";
        return 1;
    }
    std::size_t complete = 0;
    bool clean = true;
    bool inside = false;
    for (const std::uint8_t byte : image) {
        if (byte == 0xF0) {
            clean = clean && !inside;
            inside = true;
        } else if (byte == 0xF7) {
            clean = clean && inside;
            complete += inside ? 1 : 0;
            inside = false;
        } else {
            clean = clean && inside && byte < 0x80;
        }
    }
    clean = clean && !inside;
    if (!clean)
        std::cerr << "warning: the application image " << argv[1]
                  << " is not a clean sequence of SysEx messages (" << complete
                  << " complete messages found); it is sent as it is\n";
    std::ofstream(argv[2]) << image.size() << " bytes, " << complete << " messages\n";
    return 0;
}
