#pragma once

#include "support/notice_queue.h"
#include "support/transfer_driver.h"
#include "transmit/syx_transmitter.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Runs a transfer through the real transmitter the way the update window does, on real time.
class KernelTransfer {
public:
    enum class End { success, failed, idle };

    explicit KernelTransfer(midi::OutputService& outputs);

    // The text of the failure, or empty when the start worked.
    [[nodiscard]] std::string start(std::uint32_t device, const std::vector<std::uint8_t>& image);
    // Pumps until the transfer ends, or until nothing has happened for `idle`.
    [[nodiscard]] End run(std::chrono::milliseconds idle);
    [[nodiscard]] const std::string& failure() const { return failureText; }
    [[nodiscard]] int percent() const { return lastPercent; }
    SYXTransmitter& transmitter() { return syx; }

private:
    NoticeQueue notices;
    SYXTransmitter syx;
    TransferDriver driver;
    std::string failureText;
    int lastPercent = 0;
};
