#include "app/updater_dlg.h"

#include "help/instruction_files.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

void UpdaterDlg::ShowInstructions()
{
    PathBuffer pagePath;
    const bool fits = InstructionPagePath(pagePath, QFile::encodeName(helpFilePath).constData());
    if (!fits || !WriteInstructionFiles(pagePath)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Instructions..."),
                        QStringLiteral("Failed to create HTML file."), QMessageBox::Ok, this);
        box.exec();
    }
    // Without a page path there is nothing to show.
    if (fits)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(pagePath)));
}
