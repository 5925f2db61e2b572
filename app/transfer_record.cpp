/*
 * Brackets a transfer: Started takes the keep-awake hold and writes the start line, then the first
 * Ended drops the hold and writes the outcome to standard error and the history.
 */
#include "app/transfer_record.h"

#include <cstdio>

TransferRecord::TransferRecord(HistoryVersions names) : versions(std::move(names)) {}

TransferRecord::~TransferRecord() = default;

void TransferRecord::Started(const std::string& port, std::uint32_t total)
{
    awake = platform::keepAwake();
    portName = port;
    running = true;
    static_cast<void>(AppendToHistory(HistoryStartLine(HistoryTime(), versions, port, total)));
}

void TransferRecord::Ended(const std::string& outcome, const FailureCause& cause)
{
    // UpdaterDlg::done calls this on every close, so a transfer already reported must not gain a
    // second outcome line.
    if (!running)
        return;
    running = false;
    awake.reset();
    // The name the user picked, where the backend knows none of its own.
    FailureCause named = cause;
    if (named.detail.port.name.empty())
        named.detail.port.name = portName;
    const std::string line = HistoryOutcomeLine(HistoryTime(), versions, outcome, named);
    std::fprintf(stderr, "tessaro-updater: %s\n", line.c_str());
    static_cast<void>(AppendToHistory(line));
}
