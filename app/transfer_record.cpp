#include "app/transfer_record.h"

#include <cstdio>

TransferRecord::TransferRecord(HistoryVersions names) : versions(std::move(names)) {}

TransferRecord::~TransferRecord() = default;

void TransferRecord::Started(const std::string& port, std::uint32_t total)
{
    awake = platform::keepAwake();
    running = true;
    static_cast<void>(AppendToHistory(HistoryStartLine(HistoryTime(), versions, port, total)));
}

void TransferRecord::Ended(const std::string& outcome, const FailureCause& cause)
{
    if (!running)
        return;
    running = false;
    awake.reset();
    const std::string line = HistoryOutcomeLine(HistoryTime(), versions, outcome, cause);
    std::fprintf(stderr, "tessaro-updater: %s\n", line.c_str());
    static_cast<void>(AppendToHistory(line));
}
