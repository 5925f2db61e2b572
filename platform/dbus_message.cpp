#include "platform/dbus_message.h"

namespace platform::dbus {
namespace {

// Header field codes.
constexpr std::uint8_t fieldPath = 1;
constexpr std::uint8_t fieldInterface = 2;
constexpr std::uint8_t fieldMember = 3;
constexpr std::uint8_t fieldErrorName = 4;
constexpr std::uint8_t fieldReplySerial = 5;
constexpr std::uint8_t fieldDestination = 6;
constexpr std::uint8_t fieldSignature = 8;
constexpr std::uint8_t fieldUnixFds = 9;

class Writer {
public:
    void Align(std::size_t to)
    {
        while (bytes.size() % to != 0)
            bytes.push_back(0);
    }
    void Byte(std::uint8_t value) { bytes.push_back(value); }
    void Uint32(std::uint32_t value)
    {
        Align(4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void String(const std::string& text)
    {
        Uint32(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void Signature(const std::string& text)
    {
        Byte(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // A (code, variant) pair of the header's array of fields.
    void Field(std::uint8_t code, char type, const std::string& text)
    {
        Align(8);
        Byte(code);
        Signature(std::string(1, type));
        if (type == 'g')
            Signature(text);
        else
            String(text);
    }
    std::vector<std::uint8_t> bytes;
};

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t length, bool littleEndian)
        : data(bytes), size(length), little(littleEndian)
    {
    }
    bool Align(std::size_t to)
    {
        at = (at + to - 1) / to * to;
        return at <= size;
    }
    std::optional<std::uint8_t> Byte()
    {
        if (at >= size)
            return std::nullopt;
        return data[at++];
    }
    std::optional<std::uint32_t> Uint32()
    {
        if (!Align(4) || size - at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const int shift = little ? 8 * k : 8 * (3 - k);
            value |= static_cast<std::uint32_t>(data[at + k]) << shift;
        }
        at += 4;
        return value;
    }
    std::optional<std::string> Text(std::size_t length)
    {
        if (size - at < length + 1 || data[at + length] != 0)
            return std::nullopt;
        std::string text(reinterpret_cast<const char*>(data + at), length);
        at += length + 1;
        return text;
    }
    std::optional<std::string> String()
    {
        const std::optional<std::uint32_t> length = Uint32();
        return length ? Text(*length) : std::nullopt;
    }
    std::optional<std::string> Signature()
    {
        const std::optional<std::uint8_t> length = Byte();
        return length ? Text(*length) : std::nullopt;
    }
    std::size_t at = 0;

private:
    const std::uint8_t* data;
    std::size_t size;
    bool little;
};

bool ReadField(Reader& reader, Received& message)
{
    const std::optional<std::uint8_t> code = reader.Byte();
    const std::optional<std::string> type = reader.Signature();
    if (!code || !type || type->size() != 1)
        return false;
    switch ((*type)[0]) {
    case 's':
    case 'o': {
        const std::optional<std::string> text = reader.String();
        if (text && *code == fieldErrorName)
            message.errorName = *text;
        return text.has_value();
    }
    case 'g': {
        const std::optional<std::string> text = reader.Signature();
        if (text && *code == fieldSignature)
            message.signature = *text;
        return text.has_value();
    }
    case 'u': {
        const std::optional<std::uint32_t> number = reader.Uint32();
        if (number && *code == fieldReplySerial)
            message.replySerial = *number;
        if (number && *code == fieldUnixFds)
            message.descriptors = *number;
        return number.has_value();
    }
    default:
        // No header field that D-Bus defines has another type.
        return false;
    }
}

}  // namespace

std::vector<std::uint8_t> Encode(const MethodCall& call)
{
    Writer body;
    std::string signature;
    for (const std::string& argument : call.arguments) {
        body.String(argument);
        signature += 's';
    }

    Writer header;
    header.Byte('l');
    header.Byte(static_cast<std::uint8_t>(MessageType::methodCall));
    header.Byte(0);  // flags: a reply is wanted
    header.Byte(1);  // protocol version
    header.Uint32(static_cast<std::uint32_t>(body.bytes.size()));
    header.Uint32(call.serial);
    header.Uint32(0);  // the fields' length, set below
    header.Field(fieldPath, 'o', call.path);
    header.Field(fieldInterface, 's', call.interface);
    header.Field(fieldMember, 's', call.member);
    header.Field(fieldDestination, 's', call.destination);
    if (!signature.empty())
        header.Field(fieldSignature, 'g', signature);
    const auto fieldsLength = static_cast<std::uint32_t>(header.bytes.size() - fixedHeaderSize);
    for (int k = 0; k < 4; ++k)
        header.bytes[12 + k] = static_cast<std::uint8_t>(fieldsLength >> (8 * k));
    header.Align(8);
    header.bytes.insert(header.bytes.end(), body.bytes.begin(), body.bytes.end());
    return header.bytes;
}

std::optional<std::size_t> Length(const std::uint8_t* bytes)
{
    if ((bytes[0] != 'l' && bytes[0] != 'B') || bytes[3] != 1)
        return std::nullopt;
    Reader reader(bytes, fixedHeaderSize, bytes[0] == 'l');
    reader.at = 4;
    const std::uint32_t body = *reader.Uint32();
    reader.at = 12;
    const std::uint32_t fields = *reader.Uint32();
    if (body > largestMessage || fields > largestMessage)
        return std::nullopt;
    const std::size_t length = (fixedHeaderSize + fields + 7) / 8 * 8 + body;
    if (length > largestMessage)
        return std::nullopt;
    return length;
}

std::optional<Received> Decode(const std::uint8_t* bytes, std::size_t size)
{
    if (size < fixedHeaderSize || Length(bytes) != size)
        return std::nullopt;
    Received message;
    const std::uint8_t type = bytes[1];
    if (type < 1 || type > 4)
        return std::nullopt;
    message.type = static_cast<MessageType>(type);
    Reader reader(bytes, size, bytes[0] == 'l');
    reader.at = 12;
    const std::size_t fieldsEnd = fixedHeaderSize + *reader.Uint32();
    while (reader.at < fieldsEnd) {
        if (!reader.Align(8) || reader.at >= fieldsEnd)
            break;
        if (!ReadField(reader, message) || reader.at > fieldsEnd)
            return std::nullopt;
    }
    reader.at = fieldsEnd;
    if (!reader.Align(8))
        return std::nullopt;
    if (message.signature.empty())
        return message;
    switch (message.signature[0]) {
    case 's':
        if (const std::optional<std::string> text = reader.String())
            message.firstText = *text;
        else
            return std::nullopt;
        break;
    case 'h':
    case 'u':
        message.firstNumber = reader.Uint32();
        if (!message.firstNumber)
            return std::nullopt;
        break;
    default:
        break;
    }
    return message;
}

}  // namespace platform::dbus
