#include "help/show_instructions.h"

#include "help/instruction_files.h"
#include "help/native_path.h"
#include "platform/files/cache_directory.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

namespace {

// Points `pagePath` at the same file name in the program's cache directory, which is made
// ready as needed. False, with `pagePath` as it was, when there is no such directory to be
// had.
bool MoveIntoCacheDirectory(PathBuffer& pagePath)
{
    PathBuffer directory;
    PathBuffer cachePage;
    if (!CacheDirectoryPath(directory) || !CopyPath(cachePage, directory) ||
        !AddSeparator(cachePage) || !AppendPath(cachePage, FindFileName(pagePath)))
        return false;
    return MakeCacheDirectory(directory) && CopyPath(pagePath, cachePage);
}

// The install's program folder is the system's, root's included: files left there would
// outlive the package.
bool IsInstalled(const QString& helpFilePath, const QStringList& installedDirectories)
{
    const QString directory = QFileInfo(helpFilePath).path();
    return std::any_of(installedDirectories.begin(), installedDirectories.end(),
                       [&](const QString& installed) {
                           return directory == QFileInfo(installed).canonicalFilePath();
                       });
}

WriteResult WriteWherePossible(PathBuffer& pagePath, bool installed)
{
    const WriteResult beside = installed ? WriteResult::directoryRefused
                                         : WriteInstructionFiles(pagePath, ExistingFile::truncate);
    if (beside != WriteResult::directoryRefused)
        return beside;
    return MoveIntoCacheDirectory(pagePath) ? WriteInstructionFiles(pagePath, ExistingFile::replace)
                                            : WriteResult::failed;
}

void ShowBox(QWidget& owner, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("Instructions..."), text, QMessageBox::Ok, &owner);
    box.exec();
}

}  // namespace

QStringList help::InstalledProgramDirectories()
{
#ifdef UPDATER_INSTALLED_PROGRAM_DIRECTORIES
    return QStringLiteral(UPDATER_INSTALLED_PROGRAM_DIRECTORIES).split(QLatin1Char(':'));
#else
    return {};
#endif
}

void help::ShowInstructions(QWidget& owner, const QString& helpFilePath,
                            const QStringList& installedDirectories)
{
    PathBuffer pagePath;
    const WriteResult result =
        InstructionPagePath(pagePath, NativePath(helpFilePath).c_str())
            ? WriteWherePossible(pagePath, IsInstalled(helpFilePath, installedDirectories))
            : WriteResult::failed;
    // Whatever lies at the page's path then (an older page, a part of one, nothing) is not
    // the page asked for.
    if (result != WriteResult::written) {
        ShowBox(owner, QMessageBox::Critical, QStringLiteral("Failed to create HTML file."));
        return;
    }
    const QString page = PathFromNative(pagePath);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        ShowBox(owner, QMessageBox::Information,
                QStringLiteral("No program could be started to show the instructions page. "
                               "Open it in a web browser:\n\n%1")
                    .arg(QDir::toNativeSeparators(page)));
    }
}
