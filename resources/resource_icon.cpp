/*
 * Builds a QIcon by decoding the images of an ICO resource one by one into pixmaps; a resource
 * that is missing or cannot be decoded gives a null icon.
 */
#include "resources/resource_icon.h"

#include "resources/load_resource_copy.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>

#include <cstdlib>

QIcon LoadResourceIcon(std::uint32_t number)
{
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(number, length, resourceTypeIconGroup);
    QIcon icon;
    if (copy != nullptr) {
        // fromRawData shares the malloc buffer without copying it, so the buffer may be freed only
        // after the reader is done.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(copy),
                                                   static_cast<qsizetype>(length));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        for (int index = 0; index < reader.imageCount() && reader.jumpToImage(index); ++index) {
            if (const QImage image = reader.read(); !image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    std::free(copy);
    return icon;
}
