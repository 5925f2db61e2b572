#include "platform/midi/winmm/winmm_output_port.h"

#include "platform/midi/winmm/winmm_detail.h"

namespace midi {
namespace {

// A chunk this short is let finish on Cancel rather than reset.
constexpr std::uint32_t finishOnCancelLimit = 64;
// Beyond a chunk's wire time (320 us a byte at 31,250 baud), for the driver's report.
constexpr std::uint32_t reportAllowance = 10;
// WinMM hands a reset chunk back at once; the bound only keeps a driver that never does from
// holding up Cancel.
constexpr std::uint32_t resetReportLimit = 500;
// How long unprepare and close wait for WinMM to let go of a header, and close for the port's
// thread to come back from WinMM.
constexpr std::uint32_t releaseLimit = 500;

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

Result WinmmOutputPort::open(WinmmCalls& calls, WinmmHeldDevices& held, std::uint32_t deviceId,
                             OutputCallback callback, void* instance,
                             std::unique_ptr<OutputPort>& port)
{
    std::unique_ptr<WinmmDevice> device = WinmmDevice::make(calls, callback, instance);
    if (device == nullptr)
        return errorNoMemory;
    WinmmCalls::Handle handle = nullptr;
    const Result opened = calls.open(deviceId, *device, handle);
    if (opened != success)
        return fromWinmm(opened);
    device->start(handle);
    port.reset(new WinmmOutputPort(calls, held, deviceId, servedByMidiServices(calls),
                                   std::move(device), callback, instance));
    callback(OutputMessage::opened, instance, nullptr);
    return success;
}

WinmmOutputPort::WinmmOutputPort(WinmmCalls& winmm, WinmmHeldDevices& keptOnFailure,
                                 std::uint32_t opened, bool servedByServices,
                                 std::unique_ptr<WinmmDevice> reached, OutputCallback report,
                                 void* reportInstance)
    : calls(winmm),
      held(keptOnFailure),
      deviceId(opened),
      midiServices(servedByServices),
      device(std::move(reached)),
      callback(report),
      instance(reportInstance)
{
}

PortDetail WinmmOutputPort::detail(Result failed) const
{
    return winmmDetail(calls, deviceId, failed, midiServices, false);
}

WinmmOutputPort::~WinmmOutputPort()
{
    if (device != nullptr) {
        static_cast<void>(reset());
        static_cast<void>(close());
    }
}

Result WinmmOutputPort::prepareHeader(BufferHeader& header)
{
    if (device == nullptr)
        return errorInvalidHandle;
    if (header.data == nullptr || header.length == 0)
        return errorInvalidParameter;
    WinmmHeader* entry = device->find(header);
    // WinMM's own flag too: after a reset that gave up, ours no longer shows the header queued.
    if (header.has(headerInQueue) ||
        (entry != nullptr && (calls.flags(*entry) & winmmHeaderInQueue) != 0))
        return errorStillPlaying;
    if (entry == nullptr)
        entry = &device->freeEntry(header);
    const Result prepared = calls.prepare(device->handle(), *entry, header.data, header.length);
    if (prepared == success)
        header.set(headerPrepared);
    return fromWinmm(prepared);
}

Result WinmmOutputPort::longMessage(BufferHeader& header)
{
    if (device == nullptr)
        return errorInvalidHandle;
    WinmmHeader* entry = device->find(header);
    if (entry == nullptr || !header.has(headerPrepared))
        return errorUnprepared;
    if (header.has(headerInQueue))
        return errorStillPlaying;
    return fromWinmm(device->handOver(*entry));
}

Result WinmmOutputPort::unprepareHeader(BufferHeader& header)
{
    if (device == nullptr)
        return errorInvalidHandle;
    if (header.has(headerInQueue))
        return errorStillPlaying;
    WinmmHeader* entry = device->find(header);
    const Result released = entry == nullptr ? success : device->unprepare(*entry, releaseLimit);
    if (released != success)
        return fromWinmm(released);
    header.clear(headerPrepared);
    // The port's thread queued the chunk after longMessage returned: a chunk WinMM would not
    // take shows here, so that a failed last chunk is not taken for a delivered one.
    return fromWinmm(device->failure());
}

Result WinmmOutputPort::reset()
{
    if (device == nullptr)
        return errorInvalidHandle;
    if (!device->outstanding())
        return success;
    // A reset would put note-offs and controller resets into a unit in download mode: a short
    // chunk is let finish, since it does so within its own wire time.
    const std::uint32_t queued = device->queuedBytes();
    if (queued <= finishOnCancelLimit && device->waitForReports(finishTime(queued)))
        return success;
    const Result stopped = fromWinmm(calls.reset(device->handle()));
    if (device->waitForReports(resetReportLimit))
        return stopped;
    device->giveUpReports();
    return stopped != success ? stopped : errorStillPlaying;
}

Result WinmmOutputPort::close()
{
    if (device == nullptr)
        return errorInvalidHandle;
    std::unique_ptr<WinmmDevice> closing = std::move(device);
    if (!closing->stop(releaseLimit)) {
        // Still inside midiOutLongMsg: the handle is closed only once the thread is out.
        held.keep(std::move(closing));
        return errorStillPlaying;
    }
    const Result closed = closing->close(releaseLimit);
    if (closed != success) {
        // WinMM may still write to a header or call back: freeing them, or our side of the
        // callback, would hand it freed memory.
        held.keep(std::move(closing));
        return fromWinmm(closed);
    }
    closing.reset();
    callback(OutputMessage::closed, instance, nullptr);
    return success;
}

}  // namespace midi
