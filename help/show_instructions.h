#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace help {

// The folders an installed copy of the program sits in, fixed when it was built; none where
// an install has no fixed folder (Windows).
[[nodiscard]] QStringList InstalledProgramDirectories();

// Writes the instructions page and its logo beside the program (the page's path comes from
// `helpFilePath`) and opens the page in the desktop's viewer. Where the program's directory
// takes no files, as in a read-only install, or is one of `installedDirectories`, both go into the
// program's cache directory and that page is opened. Files that cannot be written are
// reported in a box owned by `owner`, and nothing is opened then; a page that the desktop
// cannot open is reported with its path.
void ShowInstructions(QWidget& owner, const QString& helpFilePath,
                      const QStringList& installedDirectories = InstalledProgramDirectories());

}  // namespace help
