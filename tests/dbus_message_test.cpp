// The D-Bus messages of the awake lock, as bytes: what is sent, what is read of an answer in
// either byte order, and answers cut short or garbled, which must be refused, never overrun.
#include "platform/dbus_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::dbus::Decode;
using platform::dbus::Length;
using platform::dbus::MessageType;

// Builds a message by hand, in the byte order asked for.
class Bytes {
public:
    explicit Bytes(bool littleEndian) : little(littleEndian) {}
    Bytes& Byte(std::uint8_t value)
    {
        data.push_back(value);
        return *this;
    }
    Bytes& Align(std::size_t to)
    {
        while (data.size() % to != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& Uint32(std::uint32_t value)
    {
        Align(4);
        for (int k = 0; k < 4; ++k)
            data.push_back(static_cast<std::uint8_t>(value >> (little ? 8 * k : 8 * (3 - k))));
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
    Bytes& String(const std::string& text)
    {
        return Uint32(static_cast<std::uint32_t>(text.size())).Text(text);
    }
    Bytes& Signature(const std::string& text)
    {
        return Byte(static_cast<std::uint8_t>(text.size())).Text(text);
    }
    Bytes& Field(std::uint8_t code, char type)
    {
        return Align(8).Byte(code).Signature(std::string(1, type));
    }
    std::vector<std::uint8_t> data;

private:
    bool little;
};

// A reply to call 2 from the bus: `fields` and `body` written after the fixed header.
std::vector<std::uint8_t> Reply(bool little, MessageType type, void (*fields)(Bytes&),
                                void (*body)(Bytes&))
{
    Bytes header(little);
    header.Byte(little ? 'l' : 'B').Byte(static_cast<std::uint8_t>(type)).Byte(0).Byte(1);
    header.Uint32(0).Uint32(7).Uint32(0);
    fields(header);
    const auto fieldsLength = static_cast<std::uint32_t>(header.data.size() - 16);
    header.Align(8);
    Bytes content(little);
    body(content);
    Bytes sizes(little);
    sizes.Uint32(static_cast<std::uint32_t>(content.data.size())).Uint32(7).Uint32(fieldsLength);
    std::copy(sizes.data.begin(), sizes.data.end(), header.data.begin() + 4);
    header.data.insert(header.data.end(), content.data.begin(), content.data.end());
    return header.data;
}

void DescriptorFields(Bytes& at)
{
    at.Field(5, 'u').Uint32(2);
    at.Field(8, 'g').Signature("h");
    at.Field(9, 'u').Uint32(1);
}

void DescriptorBody(Bytes& at)
{
    at.Uint32(0);
}

void ErrorFields(Bytes& at)
{
    at.Field(4, 's').String("org.freedesktop.DBus.Error.AccessDenied");
    at.Field(5, 'u').Uint32(2);
    at.Field(7, 's').String(":1.4");
    at.Field(8, 'g').Signature("s");
}

void ErrorBody(Bytes& at)
{
    at.String("Access denied");
}

TEST(DbusMessage, ACallIsSentAsTheSpecificationLaysItOut)
{
    const std::vector<std::uint8_t> sent =
        platform::dbus::Encode({2,
                                "org.freedesktop.login1",
                                "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager",
                                "Inhibit",
                                {"sleep:idle", "Tessaro updater"}});
    ASSERT_EQ(Length(sent.data()), sent.size());
    EXPECT_EQ(sent[0], 'l');
    EXPECT_EQ(sent[1], 1) << "a method call";
    const auto decoded = Decode(sent.data(), sent.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type, MessageType::methodCall);
    EXPECT_EQ(decoded->signature, "ss");
    EXPECT_EQ(decoded->firstText, "sleep:idle");
    // The body: two strings, each its length, its bytes and a NUL, the second aligned to 4.
    const std::vector<std::uint8_t> body(sent.end() - 36, sent.end());
    EXPECT_EQ(body, (std::vector<std::uint8_t>{10,  0,   0,   0,   's', 'l', 'e', 'e', 'p',
                                               ':', 'i', 'd', 'l', 'e', 0,   0,   15,  0,
                                               0,   0,   'T', 'e', 's', 's', 'a', 'r', 'o',
                                               ' ', 'u', 'p', 'd', 'a', 't', 'e', 'r', 0}));
}

TEST(DbusMessage, AnswersAreReadInEitherByteOrder)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const auto lock =
            Reply(little, MessageType::methodReturn, DescriptorFields, DescriptorBody);
        ASSERT_EQ(Length(lock.data()), lock.size());
        const auto held = Decode(lock.data(), lock.size());
        ASSERT_TRUE(held);
        EXPECT_EQ(held->type, MessageType::methodReturn);
        EXPECT_EQ(held->replySerial, 2u);
        EXPECT_EQ(held->signature, "h");
        EXPECT_EQ(held->descriptors, 1u);
        EXPECT_EQ(held->firstNumber, 0u);

        const auto error = Reply(little, MessageType::error, ErrorFields, ErrorBody);
        const auto refused = Decode(error.data(), error.size());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->type, MessageType::error);
        EXPECT_EQ(refused->replySerial, 2u);
        EXPECT_EQ(refused->errorName, "org.freedesktop.DBus.Error.AccessDenied");
        EXPECT_EQ(refused->firstText, "Access denied");
    }
}

// Each byte garbled in turn: the answer is read or refused, never read past its end (the
// sanitizers' run sees any overrun).
TEST(DbusMessage, GarbledAnswersAreRefusedWithoutOverrun)
{
    const auto error = Reply(true, MessageType::error, ErrorFields, ErrorBody);
    for (std::size_t at = 0; at < error.size(); ++at) {
        for (const std::uint8_t value :
             {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            std::vector<std::uint8_t> garbled = error;
            garbled[at] = value;
            const auto length = Length(garbled.data());
            if (length && *length == garbled.size()) {
                // Copied to a buffer of exactly that size.
                const std::vector<std::uint8_t> exact(garbled.begin(), garbled.end());
                static_cast<void>(Decode(exact.data(), exact.size()));
            }
        }
    }
    // A message larger than any answer the program expects is refused from its start.
    std::vector<std::uint8_t> huge = error;
    huge[4] = huge[5] = huge[6] = 0xFF;
    EXPECT_FALSE(Length(huge.data()));
    EXPECT_FALSE(Decode(error.data(), error.size() - 1)) << "cut short";
}

}  // namespace
