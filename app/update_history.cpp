#include "app/update_history.h"

#include "platform/files/cache_directory.h"
#include "platform/files/history_file.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Which program wrote the line: two running at once write lines that only the process tells
// apart.
std::string ProgramFields(const HistoryVersions& versions, std::int64_t processId)
{
    return "program=" + QuotedField(versions.program) + " build=" + QuotedField(versions.build) +
           " image=" + QuotedField(versions.image) + " pid=" + std::to_string(processId);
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
                             std::int64_t processId, const std::string& port, std::uint32_t total)
{
    return time + " start " + ProgramFields(versions, processId) + " port=" + QuotedField(port) +
           " bytes=" + std::to_string(total);
}

std::string HistoryOutcomeLine(const std::string& time, const HistoryVersions& versions,
                               std::int64_t processId, const std::string& outcome,
                               const FailureCause& cause, const std::string& awake)
{
    return time + " outcome " + QuotedField(outcome) + " " + ProgramFields(versions, processId) +
           " " + DescribeCause(cause) + " awake=" + QuotedField(awake);
}

bool AppendToHistory(const std::string& line)
{
    PathBuffer directory;
    PathBuffer path;
    if (!StateDirectoryPath(directory) || !CopyPath(path, directory) || !AddSeparator(path) ||
        !AppendPath(path, PATH_TEXT("updates.log")) || !MakeCacheDirectory(directory))
        return false;
    return AppendHistoryLine(path, line, historyLimit);
}
