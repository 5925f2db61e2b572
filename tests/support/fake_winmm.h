#pragma once

#include "platform/midi/winmm_calls.h"
#include "support/virtual_clock.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

// Stands in for WinMM and one driver under the WinMM backend, in virtual time: the port's
// pauses move the clock, and the driver reports on the caller's thread when its time comes.
// Like WinMM it refuses to unprepare a queued header or to close while one is queued
// (MIDIERR_STILLPLAYING), and a driver that never lets go keeps what it was given.
class FakeWinmm final : public midi::WinmmCalls {
public:
    struct Driver {
        // Each chunk is done this long after it is queued (0: inside the queueing, as wine
        // does); none: only a reset hands it back.
        std::optional<std::uint32_t> doneAfter = 0;
        bool resetHandsBack = true;
        // A driver that hands nothing back lets go of every queued header at this time.
        std::optional<std::uint64_t> letGoAt;
    };

    // What the driver holds of one header: WinMM's MIDIHDR.
    struct Native {
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t flags = 0;
        std::optional<std::uint64_t> doneAt;
        midi::WinmmHeader* user = nullptr;
    };

    static constexpr midi::Result invalidHandle = 5;
    static constexpr midi::Result badDevice = 2;

    explicit FakeWinmm(std::vector<std::string> deviceNames);
    FakeWinmm(std::vector<std::string> deviceNames, Driver behaviour);

    // From now on every call fails with `code` and nothing more is reported.
    void unplug(midi::Result code) { goneCode = code; }
    void rename(std::vector<std::string> deviceNames) { names = std::move(deviceNames); }
    // Moves the clock, delivering what falls due.
    void advance(std::uint32_t milliseconds);
    // Whether a header of this backend is still queued at the driver.
    [[nodiscard]] bool holdsAny() const;

    std::uint32_t deviceCount() override;
    midi::Result deviceCaps(std::uint32_t deviceId, midi::DeviceCaps& caps) override;
    midi::Result open(std::uint32_t deviceId, Listener& listener, Handle& handle) override;
    midi::Result prepare(Handle handle, midi::WinmmHeader& header, const std::uint8_t* data,
                         std::uint32_t length) override;
    midi::Result longMessage(Handle handle, midi::WinmmHeader& header) override;
    midi::Result unprepare(Handle handle, midi::WinmmHeader& header) override;
    midi::Result reset(Handle handle) override;
    midi::Result close(Handle handle) override;
    std::uint32_t flags(const midi::WinmmHeader& header) override;
    void release(midi::WinmmHeader& header) override;
    std::uint64_t milliseconds() override { return clock.milliseconds(); }
    void pause(std::uint32_t milliseconds) override { advance(milliseconds); }
    std::string errorText(midi::Result result) override
    {
        return "driver error " + std::to_string(result);
    }

    VirtualClock clock;
    // What the driver did, for the tests' checks.
    std::optional<std::uint32_t> openedId;
    std::vector<std::uint8_t> wire;  // the bytes of every chunk sent whole
    unsigned resets = 0;             // midiOutReset calls: its messages on every channel
    unsigned releases = 0;
    bool closed = false;

private:
    [[nodiscard]] midi::Result check(Handle handle) const;
    void finish(Native& native);

    std::vector<std::string> names;
    const Driver driver;
    midi::Result goneCode = 0;
    Listener* listener = nullptr;
    std::list<Native> natives;  // the driver's own memory: what it was given stays reachable
};
