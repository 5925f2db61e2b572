#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The few D-Bus messages the program sends and reads, as bytes on the wire (the D-Bus
// message protocol), so that no library call can block on the bus.
namespace platform::dbus {

struct MethodCall {
    std::uint32_t serial = 0;
    std::string destination, path, interface, member;
    std::vector<std::string> arguments;  // strings only
};

// Little-endian, with the header's fields and a body of `arguments`.
[[nodiscard]] std::vector<std::uint8_t> Encode(const MethodCall& call);

enum class MessageType : std::uint8_t { methodCall = 1, methodReturn = 2, error = 3, signal = 4 };

// The fixed start of every message; Length() needs this much.
inline constexpr std::size_t fixedHeaderSize = 16;
// Larger messages are refused: the program expects none near it.
inline constexpr std::size_t largestMessage = 1 << 20;

// The whole length of the message that `bytes` begins with, from its first 16 bytes; nothing
// when they are not a message's start, or it is larger than the program takes.
[[nodiscard]] std::optional<std::size_t> Length(const std::uint8_t* bytes);

// What the program needs of a message received.
struct Received {
    MessageType type = MessageType::signal;
    std::uint32_t replySerial = 0;
    std::string errorName;
    std::string signature;
    std::uint32_t descriptors = 0;  // how many came with it
    // The first argument: an error's text, or the index of a descriptor among those sent.
    std::string firstText;
    std::optional<std::uint32_t> firstNumber;
};

// Reads one whole message of `size` bytes, as Length() gave it; nothing when it is malformed.
[[nodiscard]] std::optional<Received> Decode(const std::uint8_t* bytes, std::size_t size);

}  // namespace platform::dbus
