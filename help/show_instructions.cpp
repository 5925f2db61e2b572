#include "help/show_instructions.h"

#include "help/cache_directory.h"
#include "help/instruction_files.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

namespace {

// Points `pagePath` at the same file name in the program's cache directory, which is created
// as needed. False, with `pagePath` as it was, when there is no such directory to be had.
bool MoveIntoCacheDirectory(PathBuffer& pagePath)
{
    PathBuffer directory;
    PathBuffer cachePage;
    if (!CacheDirectoryPath(directory) || !CopyPath(cachePage, directory) ||
        !AddSeparator(cachePage) || !AppendPath(cachePage, FindFileName(pagePath)))
        return false;
    return CreatePrivateDirectories(directory) && CopyPath(pagePath, cachePage);
}

} // namespace

void help::ShowInstructions(QWidget& owner, const QString& helpFilePath)
{
    PathBuffer pagePath;
    const bool fits = InstructionPagePath(pagePath, QFile::encodeName(helpFilePath).constData());
    WriteResult result = fits ? WriteInstructionFiles(pagePath) : WriteResult::failed;
    // A read-only install: the same files go where this user may write.
    if (result == WriteResult::directoryRefused && MoveIntoCacheDirectory(pagePath))
        result = WriteInstructionFiles(pagePath);
    if (result != WriteResult::written) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Instructions..."),
                        QStringLiteral("Failed to create HTML file."), QMessageBox::Ok, &owner);
        box.exec();
    }
    // Without a page path there is nothing to show.
    if (fits)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(pagePath)));
}
