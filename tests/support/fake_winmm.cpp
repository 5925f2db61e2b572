/*
 * Plays the driver's side of a header's life: prepare ties it to a Native entry, longMessage
 * queues it, finish marks it done and reports it, and unprepare and release let it go. The queue
 * bit in the entry's flags decides what may happen next. Time passes only through advance, and
 * reports reach the listener inside the call that causes them.
 */
#include "support/fake_winmm.h"

namespace {

constexpr std::uint64_t startTime = 7'000'000;
constexpr std::uint32_t done = 1;  // MHDR_DONE
constexpr midi::Result unprepared = 64;
constexpr midi::Result stillPlaying = 65;

// Needs a header that prepare has given an entry; flags checks for null before coming here.
FakeWinmm::Native& native(const midi::WinmmHeader& header)
{
    return *static_cast<FakeWinmm::Native*>(header.native);
}

}  // namespace

FakeWinmm::FakeWinmm(std::vector<std::string> deviceNames)
    : FakeWinmm(std::move(deviceNames), Driver{})
{
}

FakeWinmm::FakeWinmm(std::vector<std::string> deviceNames, Driver behaviour)
    : clock(startTime), names(std::move(deviceNames)), driver(behaviour)
{
}

void FakeWinmm::advance(std::uint32_t milliseconds)
{
    // Widened before the multiplication: 5,000,000 ms becomes 5,000,000,000, more than 32 bits
    // hold.
    clock.advanceBy(std::uint64_t{milliseconds} * 1000);
    // The clock has already moved, so a caller's own time limits still run out after an unplug.
    if (goneCode != 0)
        return;
    const bool lettingGo = driver.letGoAt && clock.milliseconds() >= *driver.letGoAt;
    // The listener may prepare and queue headers from inside finish. Appending to a list keeps
    // this loop's iterator valid, and the new entries are visited in the same pass.
    for (Native& held : natives) {
        if ((held.flags & midi::winmmHeaderInQueue) != 0 &&
            (lettingGo || (held.doneAt && clock.milliseconds() >= *held.doneAt)))
            finish(held);
    }
}

bool FakeWinmm::holdsAny() const
{
    for (const Native& held : natives) {
        if ((held.flags & midi::winmmHeaderInQueue) != 0)
            return true;
    }
    return false;
}

void FakeWinmm::finish(Native& held)
{
    // A due time means the chunk counts as sent whole. Without one, after a reset or with
    // doneAfter unset, no bytes reach wire but the done report still goes out.
    if (held.doneAt)
        wire.insert(wire.end(), held.data, held.data + held.length);
    held.doneAt.reset();
    // Changed before the report, so the listener can unprepare the header or queue it again at
    // once.
    held.flags = (held.flags & ~midi::winmmHeaderInQueue) | done;
    listener->onReport(Report::done, held.user);
}

midi::Result FakeWinmm::check(Handle handle) const
{
    if (goneCode != 0)
        return goneCode;
    // open hands out this object's own address as the handle.
    return handle == this && !closed ? midi::success : invalidHandle;
}

std::uint32_t FakeWinmm::deviceCount()
{
    return static_cast<std::uint32_t>(names.size());
}

midi::Result FakeWinmm::deviceCaps(std::uint32_t deviceId, midi::DeviceCaps& caps)
{
    // Checked first because the mapper's id is not an index into names.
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
    if (goneCode != 0)
        return goneCode;
    if (deviceId >= names.size() && deviceId != midi::winmmMapper)
        return badDevice;
    openedId = deviceId;
    listener = &reports;
    closed = false;
    handle = this;
    // Comes last, so a listener that calls back already finds the handle set and the port open.
    reports.onReport(Report::opened, nullptr);
    return midi::success;
}

midi::Result FakeWinmm::prepare(Handle handle, midi::WinmmHeader& header, const std::uint8_t* data,
                                std::uint32_t length)
{
    if (const midi::Result usable = check(handle); usable != midi::success)
        return usable;
    // A header prepared again reuses its entry. The list keeps entries at fixed addresses, which
    // header.native relies on.
    if (header.native == nullptr)
        header.native = &natives.emplace_back();
    // Replaces the whole entry, dropping old flags and any due time. The data is not copied and
    // must stay valid until finish has read it.
    native(header) = {data, length, midi::winmmHeaderPrepared, std::nullopt, &header};
    return midi::success;
}

midi::Result FakeWinmm::longMessage(Handle handle, midi::WinmmHeader& header)
{
    if (const midi::Result usable = check(handle); usable != midi::success)
        return usable;
    Native& held = native(header);
    if ((held.flags & midi::winmmHeaderPrepared) == 0)
        return unprepared;
    if ((held.flags & midi::winmmHeaderInQueue) != 0)
        return stillPlaying;
    held.flags = midi::winmmHeaderPrepared | midi::winmmHeaderInQueue;
    if (driver.doneAfter) {
        // Queued at 7000 ms with doneAfter 20, the chunk falls due at 7020. With 0 the done report
        // arrives before this call returns.
        held.doneAt = clock.milliseconds() + *driver.doneAfter;
        if (*driver.doneAfter == 0)
            finish(held);
    }
    return midi::success;
}

midi::Result FakeWinmm::unprepare(Handle handle, midi::WinmmHeader& header)
{
    if (const midi::Result usable = check(handle); usable != midi::success)
        return usable;
    Native& held = native(header);
    if ((held.flags & midi::winmmHeaderInQueue) != 0)
        return stillPlaying;
    held.flags &= ~midi::winmmHeaderPrepared;
    return midi::success;
}

midi::Result FakeWinmm::reset(Handle handle)
{
    if (const midi::Result usable = check(handle); usable != midi::success)
        return usable;
    ++resets;
    for (Native& held : natives) {
        // With resetHandsBack false the headers stay queued, and close goes on returning
        // stillPlaying.
        if (driver.resetHandsBack && (held.flags & midi::winmmHeaderInQueue) != 0) {
            held.doneAt.reset();  // cut short: not sent whole
            finish(held);
        }
    }
    return midi::success;
}

midi::Result FakeWinmm::close(Handle handle)
{
    if (const midi::Result usable = check(handle); usable != midi::success)
        return usable;
    if (holdsAny())
        return stillPlaying;
    closed = true;
    listener->onReport(Report::closed, nullptr);
    return midi::success;
}

std::uint32_t FakeWinmm::flags(const midi::WinmmHeader& header)
{
    return header.native != nullptr ? native(header).flags : 0;
}

void FakeWinmm::release(midi::WinmmHeader& header)
{
    // The entry stays in natives, so a header released while queued still counts in holdsAny.
    ++releases;
    header.native = nullptr;
}
