#pragma once

#include "app/update_history.h"
#include "platform/keep_awake.h"
#include "transmit/transfer_outcome.h"

#include <cstdint>
#include <memory>
#include <string>

// What a transfer leaves outside the window: the machine kept awake from its start to its
// end, and its lines in the update history, its outcome also on standard error. Nothing here
// can stop or slow an update that goes on without it.
class TransferRecord {
public:
    explicit TransferRecord(HistoryVersions names);
    ~TransferRecord();
    TransferRecord(const TransferRecord&) = delete;
    TransferRecord& operator=(const TransferRecord&) = delete;

    void Started(const std::string& port, std::uint32_t total);
    // Once per transfer: later calls, or one without a start, do nothing.
    void Ended(const TransferOutcome& outcome);

private:
    const HistoryVersions versions;
    std::unique_ptr<platform::KeepAwake> awake;
    std::string portName;  // as the port list shows it
    bool running = false;
};
