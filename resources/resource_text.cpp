/*
 * Reads a numbered UTF-8 text from Qt's resources and trims the white space around it.
 */
#include "resources/resource_text.h"

#include <QFile>

QString LoadResourceString(std::uint32_t number)
{
    QFile file(QStringLiteral(":/string/%1").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}
