#pragma once

#include "platform/midi/result.h"

#include <string>

namespace midi {

// Where a port leads, as its backend knows it.
struct PortAddress {
    std::string name;        // as listed
    std::string address;     // ALSA's client:port, WinMM's device number
    std::string device;      // the raw MIDI device behind it ("hw:1,0,0"); empty where none
    std::string path;        // how the bytes go: "raw MIDI", "sequencer", "WinMM", "simulated"
    std::string stack = {};  // which of two system stacks serves the path; empty where there is one
};

// The system's own account of a failure: its code (a negative errno as alsa-lib gives it,
// WinMM's MMRESULT) and its text.
struct SystemError {
    long code = 0;
    std::string text;
};

// What a backend can say of a failed call, for the record a user sends to support.
struct PortDetail {
    PortAddress port;
    SystemError error;
    std::string note = {};  // what the backend knows beyond the system's code; empty for none
};

// Our own words for a result code, where the system gave none.
[[nodiscard]] SystemError resultError(Result result);

}  // namespace midi
