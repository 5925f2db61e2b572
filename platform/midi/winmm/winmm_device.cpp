/*
 * Moves long messages through one open WinMM output on a worker thread. handOver() marks an entry
 * queued and wakes run(), which makes the WinMM call; the report returns through onDone() as a
 * flag and a signal, and run() then marks the header done and calls the owner. The guard mutex
 * covers the state the owner and the worker share, while onDone() takes no lock. start() needs an
 * opened device, and stop() must have returned true before close(), which walks the entries
 * unlocked.
 */
#include "platform/midi/winmm/winmm_device.h"

#include <utility>

namespace midi {
namespace {

constexpr std::uint32_t releaseRetryPause = 10;

// Retries a release that WinMM refuses while it still holds a header.
template <typename Release>
Result untilReleased(WinmmCalls& calls, std::uint64_t deadline, Release release)
{
    // The release is tried at least once, even when the deadline has already passed. Any result
    // other than errorStillPlaying ends the loop at once.
    while (true) {
        const Result released = release();
        if (released != errorStillPlaying || calls.milliseconds() >= deadline)
            return released;
        calls.pause(releaseRetryPause);
    }
}

}  // namespace

std::unique_ptr<WinmmDevice> WinmmDevice::make(WinmmCalls& calls, OutputCallback callback,
                                               void* instance)
{
    std::unique_ptr<WinmmSignal> wake = calls.makeSignal();
    std::unique_ptr<WinmmSignal> reported = calls.makeSignal();
    if (wake == nullptr || reported == nullptr)
        return nullptr;
    return std::unique_ptr<WinmmDevice>(
        new WinmmDevice(calls, callback, instance, std::move(wake), std::move(reported)));
}

WinmmDevice::WinmmDevice(WinmmCalls& winmm, OutputCallback report, void* reportInstance,
                         std::unique_ptr<WinmmSignal> wakeSignal,
                         std::unique_ptr<WinmmSignal> reportSignal)
    : calls(winmm),
      callback(report),
      instance(reportInstance),
      wake(std::move(wakeSignal)),
      reported(std::move(reportSignal))
{
}

WinmmDevice::~WinmmDevice()
{
    // Still joinable when stop() ran out of time and the thread ended later; not joinable if
    // start() was never called or stop() already joined it.
    if (worker.joinable())
        worker.join();
}

void WinmmDevice::onDone(WinmmHeader& header) noexcept
{
    // The flag is stored before the signal, so the worker it wakes finds the report.
    header.handedBack.store(true, std::memory_order_release);
    wake->set();
}

void WinmmDevice::start(WinmmCalls::Handle opened)
{
    // Set before the thread exists, so run() can read the handle without the lock.
    device = opened;
    worker = std::thread([this] { run(); });
}

WinmmHeader* WinmmDevice::find(const BufferHeader& header)
{
    std::lock_guard lock(guard);
    for (WinmmHeader& entry : entries) {
        if (entry.owner == &header)
            return &entry;
    }
    return nullptr;
}

WinmmHeader& WinmmDevice::freeEntry(BufferHeader& header)
{
    std::lock_guard lock(guard);
    for (WinmmHeader& entry : entries) {
        // A header never prepared has flags 0 and so counts as free too.
        if ((calls.flags(entry) & (winmmHeaderPrepared | winmmHeaderInQueue)) == 0) {
            entry.owner = &header;
            return entry;
        }
    }
    // A std::list never moves its elements, so pointers to entries held by WinMM or in handedOver
    // survive this growth.
    WinmmHeader& added = entries.emplace_back();
    added.owner = &header;
    return added;
}

Result WinmmDevice::handOver(WinmmHeader& entry)
{
    {
        std::lock_guard lock(guard);
        if (queueFailure != success)
            return queueFailure;
        if (unreported.load() != 0)
            return errorStillPlaying;
        // wine and Windows MIDI Services report inside midiOutLongMsg: the header must show
        // queued before the call, or that report's done would be overwritten.
        entry.owner->markQueued();
        // Clears what an earlier use of the entry may have left, which would otherwise pass for
        // this chunk's report.
        entry.handedBack.store(false);
        ++unreported;
        handedOver = &entry;
    }
    wake->set();
    return success;
}

Result WinmmDevice::failure()
{
    std::lock_guard lock(guard);
    return queueFailure;
}

std::uint32_t WinmmDevice::queuedBytes()
{
    std::lock_guard lock(guard);
    std::uint32_t bytes = 0;
    for (const WinmmHeader& entry : entries) {
        if (entry.owner != nullptr && entry.owner->has(headerInQueue))
            bytes += entry.owner->length;
    }
    return bytes;
}

bool WinmmDevice::waitForReports(std::uint32_t limit)
{
    return waitOwner(limit, &WinmmDevice::reportsPassedOn);
}

void WinmmDevice::giveUpReports()
{
    std::lock_guard lock(guard);
    // A header the worker has not picked up yet is dropped here and never reaches WinMM.
    handedOver = nullptr;
    for (WinmmHeader& entry : entries) {
        if (entry.owner != nullptr && entry.owner->has(headerInQueue))
            entry.owner->markDone();
    }
    // Cannot be counted down again by a late report: passOnReportsLocked() skips headers no longer
    // marked queued.
    unreported = 0;
}

bool WinmmDevice::stop(std::uint32_t limit)
{
    {
        std::lock_guard lock(guard);
        stopping = true;
    }
    wake->set();
    // On false the thread is left running and unjoined, so the device must outlive it.
    if (!waitOwner(limit, &WinmmDevice::stopped))
        return false;
    if (worker.joinable())
        worker.join();
    return true;
}

bool WinmmDevice::stopped()
{
    std::lock_guard lock(guard);
    return ended;
}

bool WinmmDevice::waitOwner(std::uint32_t limit, bool (WinmmDevice::*done)())
{
    // The signal also fires for other reasons, so the condition is checked again after each wake
    // and only the remaining time is waited: with limit 500 from 1000, a wake at 1200 leaves 300.
    const std::uint64_t deadline = calls.milliseconds() + limit;
    while (!(this->*done)()) {
        const std::uint64_t now = calls.milliseconds();
        if (now >= deadline)
            return false;
        static_cast<void>(reported->waitFor(static_cast<std::uint32_t>(deadline - now)));
    }
    return true;
}

Result WinmmDevice::unprepare(WinmmHeader& entry, std::uint32_t limit)
{
    return untilReleased(calls, calls.milliseconds() + limit,
                         [&] { return calls.unprepare(device, entry); });
}

Result WinmmDevice::close(std::uint32_t limit)
{
    // The port's thread has ended: the headers are the owner's alone now.
    const std::uint64_t deadline = calls.milliseconds() + limit;
    // One deadline covers all the headers and the close together, so the limit is not granted anew
    // for each.
    for (WinmmHeader& entry : entries) {
        if ((calls.flags(entry) & winmmHeaderPrepared) != 0)
            static_cast<void>(
                untilReleased(calls, deadline, [&] { return calls.unprepare(device, entry); }));
    }
    const Result closed = untilReleased(calls, deadline, [&] { return calls.close(device); });
    // After a failed close WinMM may still write to the headers, so they are not released.
    if (closed == success) {
        for (WinmmHeader& entry : entries)
            calls.release(entry);
    }
    return closed;
}

void WinmmDevice::run()
{
    std::unique_lock lock(guard, std::defer_lock);
    while (true) {
        // Several sets before this wait collapse into one wake, so each pass looks at both the
        // handed-over header and all returned ones.
        wake->wait();
        lock.lock();
        // Leaves with the lock held, which the write to ended below relies on. A header still in
        // handedOver is not sent.
        if (stopping)
            break;
        WinmmHeader* const entry = std::exchange(handedOver, nullptr);
        if (entry != nullptr) {
            // The call can block for the chunk's wire time; holding guard through it would stall
            // the owner's stop() and giveUpReports().
            lock.unlock();
            const Result queued = calls.longMessage(device, *entry);
            lock.lock();
            if (queued != success) {
                // Never cleared again, so every later handOver() returns this failure.
                queueFailure = queued;
                // WinMM reports nothing for a header it did not take.
                entry->handedBack.store(true);
            }
        }
        // Once stopping, the owner has given up on what is left: nothing more reaches it.
        if (!stopping)
            passOnReportsLocked();
        lock.unlock();
    }
    ended = true;
    lock.unlock();
    reported->set();
}

void WinmmDevice::passOnReportsLocked()
{
    bool passed = false;
    for (WinmmHeader& entry : entries) {
        // One that reset gave up on is no longer queued.
        if (!entry.handedBack.exchange(false) || entry.owner == nullptr ||
            !entry.owner->has(headerInQueue))
            continue;
        // Marked done before the callback, so the owner already sees the finished state there. The
        // callback runs with guard held and must not call back into methods that lock it.
        entry.owner->markDone();
        callback(OutputMessage::done, instance, entry.owner);
        // Counted only once passed on, so that a wait for it ends after the report.
        --unreported;
        passed = true;
    }
    if (passed)
        reported->set();
}

}  // namespace midi
