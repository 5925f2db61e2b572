#include "platform/midi/winmm_output_port.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>

namespace midi {
namespace {

// A chunk this short is let finish on Cancel rather than reset.
constexpr std::uint32_t finishOnCancelLimit = 64;
// Beyond a chunk's wire time (320 us a byte at 31,250 baud), for the driver's report.
constexpr std::uint32_t reportAllowance = 10;
// WinMM hands a reset chunk back at once; the bound only keeps a driver that never does from
// holding up Cancel.
constexpr std::uint32_t resetReportLimit = 500;
// How long unprepare and close wait for WinMM to let go of a header.
constexpr std::uint32_t releaseLimit = 500;
constexpr std::uint32_t releaseRetryPause = 10;

// An unplugged device answers with either code, depending on the driver.
Result fromWinmm(Result result)
{
    return result == winmmNoDriver || result == winmmNoDevice ? errorDeviceGone : result;
}

std::uint32_t finishTime(std::uint32_t bytes)
{
    return (bytes * 320 + 999) / 1000 + reportAllowance;
}

}  // namespace

class WinmmOutputPort::Device final : public WinmmCalls::Listener {
public:
    Device(OutputCallback report, void* reportInstance) : callback(report), instance(reportInstance)
    {
    }

    void onReport(WinmmCalls::Report report, WinmmHeader* header) override
    {
        std::lock_guard lock(reporting);
        if (detached)
            return;
        switch (report) {
        case WinmmCalls::Report::opened:
            callback(OutputMessage::opened, instance, nullptr);
            break;
        case WinmmCalls::Report::closed:
            callback(OutputMessage::closed, instance, nullptr);
            break;
        case WinmmCalls::Report::done:
            header->owner->markDone();
            callback(OutputMessage::done, instance, header->owner);
            // Counted only once reported, so that a wait for it ends after the report. One that
            // comes after reset gave up on it was accounted for there.
            for (std::uint32_t left = unreported.load(); left > 0;) {
                if (unreported.compare_exchange_weak(left, left - 1))
                    break;
            }
            break;
        }
    }

    // No report is passed on once this returns.
    void detach()
    {
        std::lock_guard lock(reporting);
        detached = true;
    }

    [[nodiscard]] bool waitForReports(WinmmCalls& calls, std::uint32_t limit)
    {
        const std::uint64_t deadline = calls.milliseconds() + limit;
        while (unreported.load() != 0) {
            if (calls.milliseconds() >= deadline)
                return false;
            calls.pause(1);
        }
        return true;
    }

    [[nodiscard]] std::uint32_t queuedBytes() const
    {
        std::uint32_t bytes = 0;
        for (const WinmmHeader& entry : entries) {
            if (entry.owner != nullptr && entry.owner->has(headerInQueue))
                bytes += entry.owner->length;
        }
        return bytes;
    }

    // What reset could not get back is taken as done, so that the owner can close.
    void giveUpReports()
    {
        for (WinmmHeader& entry : entries) {
            if (entry.owner != nullptr && entry.owner->has(headerInQueue))
                entry.owner->markDone();
        }
        unreported = 0;
    }

    WinmmHeader* find(const BufferHeader& header)
    {
        for (WinmmHeader& entry : entries) {
            if (entry.owner == &header)
                return &entry;
        }
        return nullptr;
    }

    // One that WinMM no longer holds, else a new one.
    WinmmHeader& freeEntry(WinmmCalls& calls)
    {
        for (WinmmHeader& entry : entries) {
            if ((calls.flags(entry) & (winmmHeaderPrepared | winmmHeaderInQueue)) == 0)
                return entry;
        }
        return entries.emplace_back();
    }

    std::list<WinmmHeader> entries;            // changed on the owner's thread only
    std::atomic<std::uint32_t> unreported{0};  // chunks queued whose done has not been reported yet

private:
    const OutputCallback callback;
    void* const instance;
    std::mutex reporting;
    bool detached = false;
};

namespace {

// Retries a release that WinMM refuses while it still holds a header.
template <typename Release>
Result untilReleased(WinmmCalls& calls, std::uint64_t deadline, Release release)
{
    while (true) {
        const Result released = release();
        if (released != errorStillPlaying || calls.milliseconds() >= deadline)
            return released;
        calls.pause(releaseRetryPause);
    }
}

}  // namespace

Result WinmmOutputPort::open(WinmmCalls& calls, std::uint32_t deviceId, OutputCallback callback,
                             void* instance, std::unique_ptr<OutputPort>& port)
{
    auto device = std::make_unique<Device>(callback, instance);
    WinmmCalls::Handle handle = nullptr;
    const Result opened = calls.open(deviceId, *device, handle);
    if (opened != success)
        return fromWinmm(opened);
    port.reset(new WinmmOutputPort(calls, deviceId, handle, std::move(device)));
    return success;
}

WinmmOutputPort::WinmmOutputPort(WinmmCalls& winmm, std::uint32_t opened,
                                 WinmmCalls::Handle openedHandle, std::unique_ptr<Device> reached)
    : calls(winmm), deviceId(opened), handle(openedHandle), device(std::move(reached))
{
}

PortDetail WinmmOutputPort::detail(Result failed) const
{
    return winmmDetail(calls, deviceId, failed);
}

PortDetail winmmDetail(WinmmCalls& calls, std::uint32_t deviceId, Result failed)
{
    PortDetail detail;
    detail.port.address =
        deviceId == winmmMapper ? "MIDI mapper" : "device " + std::to_string(deviceId);
    detail.port.path = "WinMM";
    // The device-gone codes became one of our own, which WinMM has no text for.
    detail.error = failed < 0x10000
                       ? SystemError{static_cast<long>(failed), calls.errorText(failed)}
                       : resultError(failed);
    return detail;
}

WinmmOutputPort::~WinmmOutputPort()
{
    if (handle != nullptr) {
        static_cast<void>(reset());
        static_cast<void>(close());
    }
}

Result WinmmOutputPort::prepareHeader(BufferHeader& header)
{
    if (handle == nullptr)
        return errorInvalidHandle;
    if (header.data == nullptr || header.length == 0)
        return errorInvalidParameter;
    WinmmHeader* entry = device->find(header);
    // WinMM's own flag too: after a reset that gave up, ours no longer shows the header queued.
    if (header.has(headerInQueue) ||
        (entry != nullptr && (calls.flags(*entry) & winmmHeaderInQueue) != 0))
        return errorStillPlaying;
    if (entry == nullptr)
        entry = &device->freeEntry(calls);
    entry->owner = &header;
    const Result prepared = calls.prepare(handle, *entry, header.data, header.length);
    if (prepared == success)
        header.set(headerPrepared);
    return fromWinmm(prepared);
}

Result WinmmOutputPort::longMessage(BufferHeader& header)
{
    if (handle == nullptr)
        return errorInvalidHandle;
    WinmmHeader* entry = device->find(header);
    if (entry == nullptr || !header.has(headerPrepared))
        return errorUnprepared;
    if (header.has(headerInQueue))
        return errorStillPlaying;
    // wine reports MOM_DONE inside midiOutLongMsg, on this thread: the header must show queued
    // before the call, or that report's done would be overwritten.
    header.markQueued();
    ++device->unreported;
    const Result queued = calls.longMessage(handle, *entry);
    if (queued != success) {
        header.clear(headerInQueue);
        --device->unreported;
    }
    return fromWinmm(queued);
}

Result WinmmOutputPort::unprepareHeader(BufferHeader& header)
{
    if (handle == nullptr)
        return errorInvalidHandle;
    if (header.has(headerInQueue))
        return errorStillPlaying;
    WinmmHeader* entry = device->find(header);
    const std::uint64_t deadline = calls.milliseconds() + releaseLimit;
    const Result released = entry == nullptr ? success : untilReleased(calls, deadline, [&] {
        return calls.unprepare(handle, *entry);
    });
    if (released == success)
        header.clear(headerPrepared);
    return fromWinmm(released);
}

Result WinmmOutputPort::reset()
{
    if (handle == nullptr)
        return errorInvalidHandle;
    if (device->unreported.load() == 0)
        return success;
    // A reset would put note-offs and controller resets into a unit in download mode: a short
    // chunk is let finish, since it does so within its own wire time.
    const std::uint32_t queued = device->queuedBytes();
    if (queued <= finishOnCancelLimit && device->waitForReports(calls, finishTime(queued)))
        return success;
    const Result stopped = fromWinmm(calls.reset(handle));
    if (device->waitForReports(calls, resetReportLimit))
        return stopped;
    device->giveUpReports();
    return stopped != success ? stopped : errorStillPlaying;
}

Result WinmmOutputPort::close()
{
    if (handle == nullptr)
        return errorInvalidHandle;
    const std::uint64_t deadline = calls.milliseconds() + releaseLimit;
    for (WinmmHeader& entry : device->entries) {
        if ((calls.flags(entry) & winmmHeaderPrepared) != 0)
            static_cast<void>(
                untilReleased(calls, deadline, [&] { return calls.unprepare(handle, entry); }));
    }
    // Refused while WinMM still holds a header; only a close that worked decides.
    const Result closed = untilReleased(calls, deadline, [&] { return calls.close(handle); });
    handle = nullptr;
    if (closed == success) {
        for (WinmmHeader& entry : device->entries)
            calls.release(entry);
        device.reset();
        return success;
    }
    // WinMM may still write to a header or call back: freeing them, or the port's side of the
    // callback, would hand it freed memory. They are kept (leaked) with the handle instead,
    // and reports go no further.
    device->detach();
    static_cast<void>(device.release());
    return fromWinmm(closed);
}

}  // namespace midi
