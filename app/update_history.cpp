#include "app/update_history.h"

#include "help/cache_directory.h"
#include "help/native_path.h"
#include "help/regular_file_writer.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::string VersionFields(const HistoryVersions& versions)
{
    return "program=" + QuotedField(versions.program) + " image=" + QuotedField(versions.image);
}

// The newest `limit` bytes of the history, or nothing. Only a regular file is read: the
// directory is the user's own, so nothing else can swap the file in between.
std::string ReadTail(const PathChar* path)
{
    const QString name = PathFromNative(path);
    const QFileInfo info(name);
    QFile file(name);
    if (!info.isFile() || info.isSymLink() || !file.open(QIODevice::ReadOnly))
        return {};
    const auto limit = static_cast<qint64>(historyLimit);
    if (file.size() > limit && !file.seek(file.size() - limit))
        return {};
    return file.readAll().toStdString();
}

// Drops whole lines from the front until the history fits.
void KeepNewest(std::string& history)
{
    if (history.size() <= historyLimit)
        return;
    const std::size_t end = history.find('\n', history.size() - historyLimit - 1);
    history.erase(0, end == std::string::npos ? end : end + 1);
}

}  // namespace

std::string HistoryTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &now);
    gmtime_s(&utc, &now);
#else
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
#endif
    // The offset by hand, as Windows' strftime gives a zone's name for %z: UTC's fields read
    // as local time lie that far behind.
    utc.tm_isdst = local.tm_isdst;
    const long east = static_cast<long>(std::difftime(now, std::mktime(&utc))) / 60;
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return {};
    const long away = std::labs(east);
    char offset[8];
    std::snprintf(offset, sizeof offset, "%c%02d%02d", east < 0 ? '-' : '+',
                  static_cast<int>(away / 60 % 100), static_cast<int>(away % 60));
    return text + std::string(offset);
}

std::string HistoryStartLine(const std::string& time, const HistoryVersions& versions,
                             const std::string& port, std::uint32_t total)
{
    return time + " start " + VersionFields(versions) + " port=" + QuotedField(port) +
           " bytes=" + std::to_string(total);
}

std::string HistoryOutcomeLine(const std::string& time, const HistoryVersions& versions,
                               const std::string& outcome, const FailureCause& cause)
{
    return time + " outcome " + QuotedField(outcome) + " " + VersionFields(versions) + " " +
           DescribeCause(cause);
}

bool AppendToHistory(const std::string& line)
{
    PathBuffer directory;
    PathBuffer path;
    if (!StateDirectoryPath(directory) || !CopyPath(path, directory) || !AddSeparator(path) ||
        !AppendPath(path, PATH_TEXT("updates.log")) || !MakeCacheDirectory(directory))
        return false;
    std::string history = ReadTail(path);
    history += line;
    history += '\n';
    KeepNewest(history);
    return WriteRegularFile(path, reinterpret_cast<const std::uint8_t*>(history.data()),
                            static_cast<std::uint32_t>(history.size()),
                            ExistingFile::replace) == WriteResult::written;
}
