/*
 * Finds a resource by type and number in Qt's resource system and copies its unpacked bytes to a
 * malloc buffer.
 */
#include "resources/load_resource_copy.h"

#include <QResource>
#include <QString>

#include <cstdlib>
#include <cstring>

std::uint8_t* LoadResourceCopy(std::uint32_t name, std::uint32_t& length, std::uint32_t type)
{
    const QResource resource(QStringLiteral(":/%1/%2").arg(type).arg(name));
    if (!resource.isValid())
        return nullptr;
    length = static_cast<std::uint32_t>(resource.uncompressedSize());
    if (length == 0)
        return nullptr;
    const QByteArray bytes = resource.uncompressedData();
    // The size announced and the bytes unpacked must agree, or memcpy could read past the end of a
    // short result.
    if (bytes.size() != static_cast<qsizetype>(length))
        return nullptr;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(length));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, bytes.constData(), length);
    return copy;
}
