/*
 * Plays driver and scheduler at once. A chunk goes through prepare and longMessage, is finished by
 * the queueing itself, by advance or by reset, and is then reported to the listener; under
 * MidiServices the call instead blocks for the wire time and reports before it returns. The mutex
 * `state` guards the driver's records and `scheduling` guards the account of who is still busy.
 * Reports are made with neither held, so that the listener can call back in or set a signal.
 * settle waits until that account is empty, and advance settles on both sides of each clock move.
 */
#include "support/fake_winmm.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint64_t startTime = 7'000'000;
constexpr std::uint32_t done = 1;  // MHDR_DONE
constexpr midi::Result unprepared = 64;
constexpr midi::Result stillPlaying = 65;
// A byte takes 10 bits with its start and stop bit, so 10 / 31,250 s.
constexpr std::uint64_t byteTime = 320;                 // us at 31,250 baud
constexpr std::uint64_t midiServicesLimit = 1'000'000;  // us until a piece not taken fails

FakeWinmm::Native& native(const midi::WinmmHeader& header)
{
    return *static_cast<FakeWinmm::Native*>(header.native);
}

}  // namespace

// A thread other than the test's that waits on a fake's signals: busy from each wait until the
// next, it is not once it has ended. Told by a key's destructor, not a thread_local's, which
// mingw-w64 may run after freeing the object.
class FakeWinmm::WaitingThread {
public:
    // With the fake's `scheduling` held.
    static void waitsOnLocked(FakeWinmm& fake)
    {
        auto* current = static_cast<WaitingThread*>(pthread_getspecific(key()));
        if (current == nullptr) {
            current = new WaitingThread;
            if (pthread_setspecific(key(), current) != 0)
                std::abort();
        }
        // One thread may wait on signals of several fakes, and its end must be told to each.
        if (std::ranges::find(current->fakes, &fake) == current->fakes.end())
            current->fakes.push_back(&fake);
    }

private:
    static pthread_key_t key()
    {
        static const pthread_key_t made = [] {
            pthread_key_t created{};
            if (pthread_key_create(&created, &ended) != 0)
                std::abort();
            return created;
        }();
        return made;
    }

    // Runs on the ending thread. Its last wait left its id in `running`, and settle would wait for
    // ever if that stayed. This reaches into each fake the thread waited on, so they must still
    // exist.
    static void ended(void* thread)
    {
        const std::unique_ptr<WaitingThread> ending(static_cast<WaitingThread*>(thread));
        for (FakeWinmm* fake : ending->fakes) {
            std::lock_guard lock(fake->scheduling);
            fake->running.erase(ending->id);
            fake->changed.notify_all();
        }
    }

    const std::thread::id id = std::this_thread::get_id();
    std::vector<FakeWinmm*> fakes;
};

// An auto-reset event. The test's thread waits for it in virtual time; any other thread waits
// for good, and counts as busy from the moment it was set for it until it waits again or ends.
class FakeWinmm::Signal final : public midi::WinmmSignal {
public:
    explicit Signal(FakeWinmm& fake) : owner(fake) {}

    void set() noexcept override
    {
        std::lock_guard lock(owner.scheduling);
        // Setting a flag already set changes nothing, so two sets before a wait wake one waiter
        // and count once. A waiter that is neither blocked nor ended is already in `running`, so
        // the signal need not be counted for it.
        if (!flag) {
            flag = true;
            // A thread that waits for it, or will: one that ended takes it no more.
            counted = blockedWaiters > 0 || (!waitedByOther && owner.onTestThread());
            owner.setForOthers += counted ? 1 : 0;
        }
        owner.changed.notify_all();
    }

    void wait() override
    {
        std::unique_lock lock(owner.scheduling);
        if (owner.onTestThread())
            std::abort();  // nothing would ever set it
        WaitingThread::waitsOnLocked(owner);
        waitedByOther = true;
        if (!flag) {
            ++blockedWaiters;
            owner.blockingLocked();
            owner.changed.wait(lock, [this] { return flag; });
            --blockedWaiters;
        }
        // Taking the signal and joining `running` happen under one lock, so settle never sees a
        // moment between them that looks quiet.
        takeLocked();
        owner.runningLocked();
    }

    // Steps 1 ms at a time so that what falls due on the way comes at its own time. With 3 it
    // looks at 0, 1, 2 and 3 ms and then gives up; with 0 it looks once and leaves the clock
    // alone.
    bool waitFor(std::uint32_t milliseconds) override
    {
        if (!owner.onTestThread())
            std::abort();  // the backend's own threads wait for good
        for (std::uint32_t waited = 0;; ++waited) {
            owner.settle();
            {
                std::lock_guard lock(owner.scheduling);
                if (flag) {
                    takeLocked();
                    return true;
                }
            }
            if (waited >= milliseconds)
                return false;
            owner.advance(1);
        }
    }

private:
    void takeLocked()
    {
        flag = false;
        owner.setForOthers -= counted ? 1 : 0;
        counted = false;
        owner.changed.notify_all();
    }

    FakeWinmm& owner;
    bool flag = false;
    bool counted = false;        // in setForOthers
    bool waitedByOther = false;  // a thread other than the test's waits for it
    unsigned blockedWaiters = 0;
};

FakeWinmm::FakeWinmm(std::vector<std::string> deviceNames)
    : FakeWinmm(std::move(deviceNames), Driver{})
{
}

FakeWinmm::FakeWinmm(std::vector<std::string> deviceNames, Driver behaviour)
    : clock(startTime), driver(behaviour), names(std::move(deviceNames))
{
    if (driver.ownThread)
        reporter = std::jthread([this](std::stop_token stopping) { reportingThread(stopping); });
}

FakeWinmm::FakeWinmm(std::vector<std::string> deviceNames, MidiServices behaviour)
    : clock(startTime), serviceRunning(true), midiServices(behaviour), names(std::move(deviceNames))
{
}

// `reporter` is declared last and so destroyed first: it is asked to stop and joined while the
// mutexes and queues it uses still exist.
FakeWinmm::~FakeWinmm() = default;

void FakeWinmm::blockingLocked()
{
    running.erase(std::this_thread::get_id());
    changed.notify_all();
}

void FakeWinmm::runningLocked()
{
    running.insert(std::this_thread::get_id());
}

bool FakeWinmm::quietLocked() const
{
    // A blocked call has left `running` but stays in `blockedUntil` until it wakes, so one whose
    // time has come counts as busy before its thread gets to run.
    const bool callDue = !blockedUntil.empty() && *blockedUntil.begin() <= clock.microseconds();
    return running.empty() && setForOthers == 0 && !callDue && reportsDue.empty() && !reporting;
}

void FakeWinmm::settle()
{
    std::unique_lock lock(scheduling);
    changed.wait(lock, [this] { return quietLocked(); });
}

void FakeWinmm::advance(std::uint32_t milliseconds)
{
    settle();
    clock.advanceBy(std::uint64_t{milliseconds} * 1000);
    {
        // Waiting calls read the clock under `scheduling`. Passing through the lock keeps this
        // wake-up from falling between a waiter's check and its sleep, where it would be lost.
        std::lock_guard lock(scheduling);
        changed.notify_all();
    }
    // Gathered under `state` and delivered after it is released, since report locks it again.
    std::vector<Native*> reports;
    {
        std::lock_guard lock(state);
        if (goneCode == 0) {
            const bool lettingGo = driver.letGoAt && clock.milliseconds() >= *driver.letGoAt;
            for (Native& held : natives) {
                // A header is finished at the time the clock lands on: one due after 3 ms is
                // reported at 10 ms if a single advance(10) passes it.
                if ((held.flags & midi::winmmHeaderInQueue) != 0 &&
                    (lettingGo || (held.doneAt && clock.milliseconds() >= *held.doneAt)))
                    finishLocked(held, reports);
            }
        }
    }
    deliver(reports);
    // Lets the threads woken by the new time or by the reports react before the test goes on.
    settle();
}

void FakeWinmm::unplug(midi::Result code)
{
    settle();
    std::lock_guard lock(state);
    goneCode = code;
}

void FakeWinmm::rename(std::vector<std::string> deviceNames)
{
    std::lock_guard lock(state);
    names = std::move(deviceNames);
}

bool FakeWinmm::holdsAny()
{
    settle();
    std::lock_guard lock(state);
    for (const Native& held : natives) {
        if ((held.flags & midi::winmmHeaderInQueue) != 0)
            return true;
    }
    return false;
}

void FakeWinmm::finishLocked(Native& held, std::vector<Native*>& reports)
{
    // Only a header with a set time was sent whole; one let go or reset without it adds nothing to
    // the wire.
    if (held.doneAt)
        wire.insert(wire.end(), held.data, held.data + held.length);
    held.doneAt.reset();
    held.flags = (held.flags & ~midi::winmmHeaderInQueue) | done;
    reports.push_back(&held);
}

// Call without `state` held. The pointers stay good while they queue, because `natives` is a list
// and nothing is erased from it.
void FakeWinmm::deliver(const std::vector<Native*>& reports)
{
    if (!driver.ownThread) {
        for (Native* held : reports)
            report(*held);
        return;
    }
    std::lock_guard lock(scheduling);
    reportsDue.insert(reportsDue.end(), reports.begin(), reports.end());
    changed.notify_all();
}

void FakeWinmm::report(Native& held)
{
    {
        std::lock_guard lock(state);
        reportedAt.push_back(clock.microseconds());
    }
    const std::uint64_t before = allocations != nullptr ? allocations() : 0;
    listener->onDone(*held.user);
    if (allocations != nullptr)
        callbackAllocations += allocations() - before;
}

void FakeWinmm::reportingThread(std::stop_token stopping)
{
    std::unique_lock lock(scheduling);
    // After a stop request this wait still returns true while reports are due, so the queue is
    // emptied before the thread ends.
    while (changed.wait(lock, stopping, [this] { return !reportsDue.empty(); })) {
        Native* const held = reportsDue.front();
        reportsDue.pop_front();
        // Set before unlocking: the queue may now be empty while the callback still runs, and
        // settle must wait for it.
        reporting = true;
        lock.unlock();
        report(*held);
        lock.lock();
        reporting = false;
        changed.notify_all();
    }
}

midi::Result FakeWinmm::checkLocked(Handle handle) const
{
    if (goneCode != 0)
        return goneCode;
    return handle == this && isOpen ? midi::success : invalidHandle;
}

std::uint32_t FakeWinmm::deviceCount()
{
    std::lock_guard lock(state);
    return static_cast<std::uint32_t>(names.size());
}

midi::Result FakeWinmm::deviceCaps(std::uint32_t deviceId, midi::DeviceCaps& caps)
{
    std::lock_guard lock(state);
    if (deviceId == midi::winmmMapper) {
        caps = {"Mapper", midi::Technology::mapper};
        return midi::success;
    }
    if (deviceId >= names.size())
        return badDevice;
    caps = {names[deviceId], midi::Technology::hardwarePort};
    return midi::success;
}

midi::Result FakeWinmm::open(std::uint32_t deviceId, Listener& reports, Handle& handle)
{
    std::lock_guard lock(state);
    if (goneCode != 0)
        return goneCode;
    if (deviceId >= names.size() && deviceId != midi::winmmMapper)
        return badDevice;
    if (isOpen)
        return allocated;
    openedId = deviceId;
    listener = &reports;
    isOpen = true;
    closed = false;
    handle = this;
    return midi::success;
}

midi::Result FakeWinmm::prepare(Handle handle, midi::WinmmHeader& header, const std::uint8_t* data,
                                std::uint32_t length)
{
    std::lock_guard lock(state);
    if (const midi::Result usable = checkLocked(handle); usable != midi::success)
        return usable;
    // A header prepared again keeps its Native; only a new or released one gets another. Just the
    // address of the data is stored, so the bytes must outlive the sending.
    if (header.native == nullptr)
        header.native = &natives.emplace_back();
    native(header) = {data, length, midi::winmmHeaderPrepared, std::nullopt, &header};
    return midi::success;
}

midi::Result FakeWinmm::longMessage(Handle handle, midi::WinmmHeader& header)
{
    if (midiServices)
        return midiServicesMessage(handle, native(header));
    std::vector<Native*> reports;
    {
        std::lock_guard lock(state);
        if (const midi::Result usable = checkLocked(handle); usable != midi::success)
            return usable;
        Native& held = native(header);
        if ((held.flags & midi::winmmHeaderPrepared) == 0)
            return unprepared;
        if ((held.flags & midi::winmmHeaderInQueue) != 0)
            return stillPlaying;
        pieces.push_back({{held.data, held.data + held.length},
                          clock.microseconds(),
                          std::this_thread::get_id()});
        // Also drops the done flag left by an earlier sending of the same header.
        held.flags = midi::winmmHeaderPrepared | midi::winmmHeaderInQueue;
        if (driver.doneAfter) {
            held.doneAt = clock.milliseconds() + *driver.doneAfter;
            if (*driver.doneAfter == 0)
                finishLocked(held, reports);
        }
    }
    deliver(reports);
    return midi::success;
}

midi::Result FakeWinmm::midiServicesMessage(Handle handle, Native& held)
{
    bool stalling = false;
    {
        std::lock_guard lock(state);
        if (const midi::Result usable = checkLocked(handle); usable != midi::success)
            return usable;
        if ((held.flags & midi::winmmHeaderPrepared) == 0)
            return unprepared;
        if (stalled)
            return error;
        // Compared before the piece is added, so the index counts from 0; without a stalledPiece
        // it matches nothing.
        stalling = midiServices->stalledPiece == pieces.size();
        pieces.push_back({{held.data, held.data + held.length},
                          clock.microseconds(),
                          std::this_thread::get_id()});
    }
    // The call returns once the service has passed the piece on: about its wire time.
    const std::uint64_t until =
        clock.microseconds() + (stalling ? midiServicesLimit : held.length * byteTime);
    // The test's thread has nobody else to move the clock, so it does so itself. Another thread
    // sleeps until the clock reaches its time: 100 bytes take 32,000 us, so advance(32) wakes it.
    if (onTestThread()) {
        clock.advanceTo(until);
    } else {
        std::unique_lock lock(scheduling);
        blockedUntil.insert(until);
        blockingLocked();
        changed.wait(lock, [&] { return clock.microseconds() >= until; });
        // Erased by iterator, because two calls may share a time and erasing by value would remove
        // both.
        blockedUntil.erase(blockedUntil.find(until));
        runningLocked();
    }
    {
        std::lock_guard lock(state);
        wire.insert(wire.end(), held.data, held.data + held.length);
        if (stalling) {
            stalled = true;
            return error;
        }
        // The piece was never marked as queued, so unprepare and close do not refuse it.
        held.flags |= done;
    }
    report(held);
    return midi::success;
}

midi::Result FakeWinmm::unprepare(Handle handle, midi::WinmmHeader& header)
{
    std::lock_guard lock(state);
    if (const midi::Result usable = checkLocked(handle); usable != midi::success)
        return usable;
    Native& held = native(header);
    if ((held.flags & midi::winmmHeaderInQueue) != 0)
        return stillPlaying;
    held.flags &= ~midi::winmmHeaderPrepared;
    return midi::success;
}

midi::Result FakeWinmm::reset(Handle handle)
{
    std::vector<Native*> reports;
    {
        std::lock_guard lock(state);
        if (const midi::Result usable = checkLocked(handle); usable != midi::success)
            return usable;
        ++resets;
        for (Native& held : natives) {
            // Under MidiServices a reset is counted and does nothing more.
            if (!midiServices && driver.resetHandsBack &&
                (held.flags & midi::winmmHeaderInQueue) != 0) {
                held.doneAt.reset();  // cut short: not sent whole
                finishLocked(held, reports);
            }
        }
    }
    deliver(reports);
    return midi::success;
}

midi::Result FakeWinmm::close(Handle handle)
{
    std::lock_guard lock(state);
    if (const midi::Result usable = checkLocked(handle); usable != midi::success)
        return usable;
    for (const Native& held : natives) {
        if ((held.flags & midi::winmmHeaderInQueue) != 0)
            return stillPlaying;
    }
    isOpen = false;
    closed = true;
    return midi::success;
}

std::uint32_t FakeWinmm::flags(const midi::WinmmHeader& header)
{
    std::lock_guard lock(state);
    return header.native != nullptr ? native(header).flags : 0;
}

// Cuts only the header's link. The Native stays in `natives`, so pointers to it hold, and a later
// prepare of this header gets a fresh one.
void FakeWinmm::release(midi::WinmmHeader& header)
{
    std::lock_guard lock(state);
    ++releases;
    header.native = nullptr;
}

std::unique_ptr<midi::WinmmSignal> FakeWinmm::makeSignal()
{
    return std::make_unique<Signal>(*this);
}
