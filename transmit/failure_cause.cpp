#include "transmit/failure_cause.h"

#include <cstdio>

namespace {

const char* StepName(TransferStep step)
{
    switch (step) {
    case TransferStep::open:
        return "open";
    case TransferStep::queue:
        return "queue";
    case TransferStep::write:
        return "write";
    case TransferStep::drain:
        return "drain";
    case TransferStep::none:
        break;
    }
    return "none";
}

}  // namespace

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

std::string DescribeCause(const FailureCause& cause)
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
