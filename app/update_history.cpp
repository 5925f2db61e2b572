#include "app/update_history.h"

#include "platform/files/cache_directory.h"
#include "platform/files/history_file.h"
#include "platform/local_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Texts go in double quotes, with quotes, backslashes and control characters escaped, so that
// no name or system text can break the line.
std::string QuotedField(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// Which program wrote the line: two running at once write lines that only the process tells
// apart.
std::string ProgramFields(const HistoryVersions& versions, std::int64_t processId)
{
    return "program=" + QuotedField(versions.program) + " build=" + QuotedField(versions.build) +
           " image=" + QuotedField(versions.image) + " pid=" + std::to_string(processId);
}

// Where the port led, how far the transfer came and, for a failure, why. The port's stack and
// the backend's note appear only where the backend gives them.
std::string CauseFields(const FailureCause& cause)
{
    const midi::PortDetail& detail = cause.detail;
    char amounts[96];
    std::snprintf(amounts, sizeof amounts, " bytes=%lu/%lu duration=%lu.%03lus",
                  static_cast<unsigned long>(cause.delivered),
                  static_cast<unsigned long>(cause.total),
                  static_cast<unsigned long>(cause.elapsedMs / 1000),
                  static_cast<unsigned long>(cause.elapsedMs % 1000));
    std::string line =
        "port=" + QuotedField(detail.port.name) + " address=" + QuotedField(detail.port.address) +
        " device=" + QuotedField(detail.port.device) + " path=" + QuotedField(detail.port.path);
    // Only where a path has two stacks behind it (WinMM).
    if (!detail.port.stack.empty())
        line += " stack=" + QuotedField(detail.port.stack);
    line += amounts;
    if (cause.step != TransferStep::none) {
        line += std::string(" step=") + StepName(cause.step) +
                " result=" + std::to_string(cause.result) +
                " system=" + std::to_string(detail.error.code) + " " +
                QuotedField(detail.error.text);
        if (!detail.note.empty())
            line += " note=" + QuotedField(detail.note);
    }
    return line;
}

}  // namespace

std::string HistoryTime()
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::localTime(now);
    std::tm utc = platform::universalTime(now);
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
           " " + CauseFields(cause) + " awake=" + QuotedField(awake);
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
