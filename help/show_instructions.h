#pragma once

#include <QString>

class QWidget;

namespace help {

// Writes the instructions page and its logo beside the program (the page's path comes from
// `helpFilePath`) and opens the page in the desktop's viewer. Where the program's directory
// takes no files, as in a read-only install, both go into the program's cache directory and
// that page is opened. Files that cannot be written are reported in a box owned by `owner`,
// and the page is opened anyway.
void ShowInstructions(QWidget& owner, const QString& helpFilePath);

} // namespace help
