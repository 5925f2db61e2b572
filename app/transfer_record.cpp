#include "app/transfer_record.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

std::int64_t ProcessId()
{
    return QCoreApplication::applicationPid();
}

// The history names an end by its box: the failure's text or the completion's caption; the
// ends that show no box by words of their own.
const char* OutcomeName(const TransferOutcome& outcome)
{
    switch (outcome.end) {
    case TransferEnd::done:
        return outcome.texts.caption;
    case TransferEnd::failed:
        return outcome.texts.message;
    case TransferEnd::cancelled:
        return "Cancelled";
    case TransferEnd::closed:
        break;
    }
    return "Closed with the window";
}

}  // namespace

TransferRecord::TransferRecord(HistoryVersions names) : versions(std::move(names)) {}

TransferRecord::~TransferRecord() = default;

void TransferRecord::Started(const std::string& port, std::uint32_t total)
{
    // Only asked here: the transfer starts without waiting for the answer.
    awake = platform::keepAwake();
    portName = port;
    running = true;
    static_cast<void>(
        AppendToHistory(HistoryStartLine(HistoryTime(), versions, ProcessId(), port, total)));
}

void TransferRecord::Ended(const TransferOutcome& outcome)
{
    if (!running)
        return;
    running = false;
    const std::string awakeState = awake->State();
    awake.reset();
    // The name the user picked, where the backend knows none of its own.
    FailureCause named = outcome.cause;
    if (named.detail.port.name.empty())
        named.detail.port.name = portName;
    const std::string line = HistoryOutcomeLine(HistoryTime(), versions, ProcessId(),
                                                OutcomeName(outcome), named, awakeState);
    std::fprintf(stderr, "tessaro-updater: %s\n", line.c_str());
    static_cast<void>(AppendToHistory(line));
}
