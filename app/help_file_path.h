#pragma once

#include <QString>

// The application's help-file path: the executable's path with its extension replaced by
// ".HLP", or ".HLP" appended when its file name has no extension.
[[nodiscard]] QString HelpFilePathFor(const QString& executablePath);
