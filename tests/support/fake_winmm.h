#pragma once

#include "platform/midi/winmm/winmm_calls.h"
#include "support/virtual_clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Stands in for WinMM and one driver under the WinMM backend, in virtual time: only the test's
// own thread (the window's part) moves the clock, and each move first lets every other thread
// (the port's, the driver's) get on with what is due, so a run is the same every time. Like
// WinMM it refuses to unprepare a queued header or to close while one is queued
// (MIDIERR_STILLPLAYING) and to open a device already open (MMSYSERR_ALLOCATED), and a driver
// that never lets go keeps what it was given.
class FakeWinmm final : public midi::WinmmCalls {
public:
    struct Driver {
        // Each chunk is done this long after it is queued (0: inside the queueing, as wine
        // does); none: only a reset hands it back.
        std::optional<std::uint32_t> doneAfter = 0;
        bool resetHandsBack = true;
        // A driver that hands nothing back lets go of every queued header at this time.
        std::optional<std::uint64_t> letGoAt;
        // Reports on a thread of its own, as drivers on Windows do; else on the thread that
        // moves the clock, or inside the queueing.
        bool ownThread = false;
    };

    // Windows MIDI Services: midiOutLongMsg takes the piece's wire time and reports MOM_DONE
    // inside the call, no header is ever INQUEUE, reset and close do nothing.
    struct MidiServices {
        // This piece (from 0) is not taken: the call fails after 1 s (MMSYSERR_ERROR) and
        // reports nothing, while its bytes still reach the wire; every later one fails at once.
        std::optional<std::size_t> stalledPiece;
    };

    // What the driver holds of one header: WinMM's MIDIHDR.
    struct Native {
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t flags = 0;
        std::optional<std::uint64_t> doneAt;
        midi::WinmmHeader* user = nullptr;
    };

    // A piece as the driver was given it, when (virtual microseconds) and on which thread.
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::uint64_t queuedAt;
        std::thread::id thread;
    };

    static constexpr midi::Result invalidHandle = 5;
    static constexpr midi::Result badDevice = 2;
    static constexpr midi::Result allocated = 4;
    static constexpr midi::Result error = 1;  // MMSYSERR_ERROR

    explicit FakeWinmm(std::vector<std::string> deviceNames);
    FakeWinmm(std::vector<std::string> deviceNames, Driver behaviour);
    FakeWinmm(std::vector<std::string> deviceNames, MidiServices behaviour);
    ~FakeWinmm() override;
    FakeWinmm(const FakeWinmm&) = delete;
    FakeWinmm& operator=(const FakeWinmm&) = delete;

    // From now on every call fails with `code` and nothing more is reported; what was handed
    // over before reaches the driver first.
    void unplug(midi::Result code);
    void rename(std::vector<std::string> deviceNames);
    // Lets the other threads finish what is due, then moves the clock, delivering what falls due.
    void advance(std::uint32_t milliseconds);
    // Waits until the port's and the driver's threads have done all they can at this time.
    void settle();
    // Whether a header of this backend is still queued at the driver, once what was handed
    // over has reached it.
    [[nodiscard]] bool holdsAny();

    // Counts the allocations of the calling thread, so that each report into the backend's
    // callback can be checked for them.
    void countAllocations(std::uint64_t (*threadAllocations)()) { allocations = threadAllocations; }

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
    std::string errorText(midi::Result result) override
    {
        return "driver error " + std::to_string(result);
    }
    std::unique_ptr<midi::WinmmSignal> makeSignal() override;
    bool midiServiceRunning() override { return serviceRunning; }
    std::optional<std::uint32_t> useLegacyMidi() override { return legacyMidi; }
    std::uint64_t milliseconds() override { return clock.milliseconds(); }
    void pause(std::uint32_t milliseconds) override { advance(milliseconds); }

    VirtualClock clock;
    // What the machine says of Windows MIDI Services: its service runs where they serve WinMM.
    bool serviceRunning = false;
    std::optional<std::uint32_t> legacyMidi;

    // What the driver did, for the tests' checks; read them once the port is closed or settled.
    std::optional<std::uint32_t> openedId;
    std::vector<std::uint8_t> wire;         // the bytes of every chunk sent whole
    std::vector<Piece> pieces;              // every midiOutLongMsg
    std::vector<std::uint64_t> reportedAt;  // every MOM_DONE, in virtual microseconds
    unsigned resets = 0;                    // midiOutReset calls: its messages on every channel
    unsigned releases = 0;
    bool closed = false;
    std::atomic<std::uint64_t> callbackAllocations{0};  // made inside the backend's callback

private:
    class Signal;
    // Tells the fake when a thread that waited on its signals ends; each ends before the fake.
    class WaitingThread;

    [[nodiscard]] midi::Result checkLocked(Handle handle) const;
    // Marks it done and gives the report to whoever makes it; with `state` held.
    void finishLocked(Native& held, std::vector<Native*>& reports);
    void deliver(const std::vector<Native*>& reports);
    void report(Native& held);
    void reportingThread(std::stop_token stopping);
    [[nodiscard]] bool quietLocked() const;
    [[nodiscard]] bool onTestThread() const { return std::this_thread::get_id() == testThread; }
    // A thread other than the test's leaves or enters a wait of the fake's; with `scheduling` held.
    void blockingLocked();
    void runningLocked();
    midi::Result midiServicesMessage(Handle handle, Native& held);

    const std::thread::id testThread = std::this_thread::get_id();
    const Driver driver;
    const std::optional<MidiServices> midiServices;
    std::uint64_t (*allocations)() = nullptr;

    // The driver's own state.
    std::mutex state;
    std::vector<std::string> names;
    midi::Result goneCode = 0;
    bool isOpen = false;
    bool stalled = false;
    Listener* listener = nullptr;
    std::list<Native> natives;  // the driver's own memory: what it was given stays reachable

    // Who still has something to do at this time: the test's thread waits for them.
    mutable std::mutex scheduling;
    std::condition_variable_any changed;
    std::set<std::thread::id> running;          // other threads between two waits of the fake's
    unsigned setForOthers = 0;                  // signals set for another thread, not yet taken
    std::multiset<std::uint64_t> blockedUntil;  // calls that take wire time, until when (us)
    std::deque<Native*> reportsDue;             // for the driver's own thread
    bool reporting = false;
    std::jthread reporter;  // last: it starts once everything above exists
};
