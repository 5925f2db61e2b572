#pragma once

#include "platform/midi/output_port.h"
#include "platform/midi/winmm/winmm_calls.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace midi {

// What WinMM reaches of an open output: its callback, the headers, and the port's own thread,
// which makes the midiOutLongMsg calls (Windows MIDI Services block in them for the piece's
// wire time) and passes WinMM's reports on to the owner, so that the callback itself only sets
// a flag and a signal.
class WinmmDevice final : public WinmmCalls::Listener {
public:
    // Null when the system gives no signal.
    [[nodiscard]] static std::unique_ptr<WinmmDevice> make(WinmmCalls& calls,
                                                           OutputCallback callback, void* instance);
    // Only once its thread has ended, or before it started.
    ~WinmmDevice();
    WinmmDevice(const WinmmDevice&) = delete;
    WinmmDevice& operator=(const WinmmDevice&) = delete;

    void onDone(WinmmHeader& header) noexcept override;

    // Once WinMM has opened the device.
    void start(WinmmCalls::Handle opened);
    [[nodiscard]] WinmmCalls::Handle handle() const { return device; }

    WinmmHeader* find(const BufferHeader& header);
    // One that WinMM no longer holds, else a new one.
    WinmmHeader& freeEntry(BufferHeader& header);

    // Hands a queued header to the port's thread. errorStillPlaying while one is outstanding;
    // a failure the thread saw before is given again.
    [[nodiscard]] Result handOver(WinmmHeader& entry);
    // The thread's failure to queue, once seen; success before.
    [[nodiscard]] Result failure();
    [[nodiscard]] bool outstanding() const { return unreported.load() != 0; }
    [[nodiscard]] std::uint32_t queuedBytes();
    // False when the outstanding chunk's report has not been passed on within `limit` ms.
    [[nodiscard]] bool waitForReports(std::uint32_t limit);
    // What reset could not get back is taken as done, so that the owner can close; WinMM's late
    // report of it goes no further.
    void giveUpReports();

    // Ends the thread; false when it is still inside a WinMM call after `limit` ms, in which
    // case it ends by itself later and reports nothing more.
    [[nodiscard]] bool stop(std::uint32_t limit);
    [[nodiscard]] bool stopped();

    // Retries while WinMM still holds the header, for at most `limit` ms.
    [[nodiscard]] Result unprepare(WinmmHeader& entry, std::uint32_t limit);
    // Unprepares every header and closes the handle, retrying until `limit` ms have passed
    // while WinMM still holds a header; on success frees the headers.
    [[nodiscard]] Result close(std::uint32_t limit);

private:
    WinmmDevice(WinmmCalls& winmm, OutputCallback report, void* reportInstance,
                std::unique_ptr<WinmmSignal> wakeSignal, std::unique_ptr<WinmmSignal> reportSignal);
    void run();
    void passOnReportsLocked();
    [[nodiscard]] bool waitOwner(std::uint32_t limit, bool (WinmmDevice::*done)());
    [[nodiscard]] bool reportsPassedOn() { return unreported.load() == 0; }

    WinmmCalls& calls;
    const OutputCallback callback;
    void* const instance;
    WinmmCalls::Handle device = nullptr;
    // The port's thread: a header handed over or back, or the stop.
    const std::unique_ptr<WinmmSignal> wake;
    // The owner: a report passed on, or the thread ended.
    const std::unique_ptr<WinmmSignal> reported;

    // Between the owner's thread and the port's; never taken by WinMM's callback.
    std::mutex guard;
    std::list<WinmmHeader> entries;
    WinmmHeader* handedOver = nullptr;  // for the port's thread to queue
    Result queueFailure = success;
    bool stopping = false;
    bool ended = false;
    std::atomic<std::uint32_t> unreported{0};  // queued, its done not passed on yet
    std::thread worker;
};

}  // namespace midi
