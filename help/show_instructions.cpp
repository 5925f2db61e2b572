#include "app/updater_dlg.h"

#include "help/instruction_files.h"
#include "help/path_buffer.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

void UpdaterDlg::ShowInstructions()
{
    PathBuffer pagePath;
    const bool fits = CopyPath(pagePath, QFile::encodeName(helpFilePath).constData()) &&
                      RenameExtension(pagePath, ".htm");
    if (!fits || !WriteInstructionFiles(pagePath)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Instructions..."),
                        QStringLiteral("Failed to create HTML file."), QMessageBox::Ok, this);
        box.exec();
    }
    // Without a page path there is nothing to show.
    if (fits)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(pagePath)));
}
