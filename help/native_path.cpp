/*
 * Converts paths between QString and the system's own form, through Qt's file-name encoding where
 * paths are bytes.
 */
#include "help/native_path.h"

#include <QFile>

std::basic_string<PathChar> NativePath(const QString& path)
{
#ifdef _WIN32
    return path.toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString PathFromNative(const PathChar* path)
{
#ifdef _WIN32
    return QString::fromWCharArray(path);
#else
    return QFile::decodeName(path);
#endif
}
