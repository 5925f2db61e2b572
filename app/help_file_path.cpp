#include "app/help_file_path.h"

QString HelpFilePathFor(const QString& executablePath)
{
    // Only a dot in the file name starts an extension, not one in a directory's name.
    const qsizetype nameStart = executablePath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot >= nameStart ? dot : executablePath.size();
    return executablePath.left(end) + QStringLiteral(".HLP");
}
