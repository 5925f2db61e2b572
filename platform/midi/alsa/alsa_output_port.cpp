#include "platform/midi/alsa/alsa_output_port.h"

#include <sys/eventfd.h>

#include <cstdint>
#include <utility>

namespace midi {

Result AlsaOutputPort::open(std::unique_ptr<ChunkWriter> writer, PortAddress address,
                            OutputCallback callback, void* instance,
                            std::unique_ptr<OutputPort>& port)
{
    platform::FileDescriptor cancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!cancel.isOpen())
        return errorNoMemory;
    port.reset(new AlsaOutputPort(std::move(writer), std::move(address), std::move(cancel),
                                  callback, instance));
    callback(OutputMessage::opened, instance, nullptr);
    return success;
}

AlsaOutputPort::AlsaOutputPort(std::unique_ptr<ChunkWriter> output, PortAddress leadsTo,
                               platform::FileDescriptor cancel, OutputCallback report,
                               void* reportInstance)
    : writer(std::move(output)),
      address(std::move(leadsTo)),
      cancelFd(std::move(cancel)),
      callback(report),
      instance(reportInstance),
      worker([this](std::stop_token stopping) { run(stopping); })
{
}

AlsaOutputPort::~AlsaOutputPort()
{
    stopThread();
    writer.reset();
}

Result AlsaOutputPort::prepareHeader(BufferHeader& header)
{
    if (header.data == nullptr || header.length == 0)
        return errorInvalidParameter;
    if (header.has(headerInQueue))
        return errorStillPlaying;
    std::lock_guard lock(mutex);
    if (const Result usable = usableLocked(); usable != success)
        return usable;
    header.set(headerPrepared);
    return success;
}

Result AlsaOutputPort::longMessage(BufferHeader& header)
{
    if (!header.has(headerPrepared))
        return errorUnprepared;
    if (header.has(headerInQueue))
        return errorStillPlaying;
    {
        std::lock_guard lock(mutex);
        if (const Result usable = usableLocked(); usable != success)
            return usable;
        // One chunk at a time.
        if (outstanding != nullptr)
            return errorStillPlaying;
        header.markQueued();
        outstanding = &header;
    }
    changed.notify_all();
    return success;
}

Result AlsaOutputPort::usableLocked() const
{
    if (closed)
        return errorInvalidHandle;
    return failure;
}

Result AlsaOutputPort::unprepareHeader(BufferHeader& header)
{
    if (header.has(headerInQueue))
        return errorStillPlaying;
    header.clear(headerPrepared);
    // The write ran on the port's thread after longMessage returned: report its failure here,
    // so that a failed last chunk is not taken for a delivered one.
    std::lock_guard lock(mutex);
    return failure;
}

Result AlsaOutputPort::reset()
{
    std::unique_lock lock(mutex);
    if (closed)
        return errorInvalidHandle;
    if (outstanding == nullptr && reporting == nullptr)
        return success;
    requestCancel();
    changed.notify_all();
    // The writer gives up at once, so this wait is short even for a stuck device.
    changed.wait(lock, [this] { return outstanding == nullptr && reporting == nullptr; });
    clearCancel();
    cancelling = false;
    return success;
}

Result AlsaOutputPort::close()
{
    const Result ended = reset();
    if (ended == errorInvalidHandle)
        return ended;
    stopThread();
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    // The device is free again as soon as close returns.
    writer.reset();
    callback(OutputMessage::closed, instance, nullptr);
    return ended;
}

PortDetail AlsaOutputPort::detail(Result failed) const
{
    std::lock_guard lock(mutex);
    // A writer that saw the failure without the system's word for it (a connection gone).
    const bool told = failed == failure && !failureError.text.empty();
    return {address, told ? failureError : resultError(failed)};
}

void AlsaOutputPort::stopThread()
{
    if (!worker.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        // Only needed when the owner did not reset first, e.g. on destruction.
        if (outstanding != nullptr)
            requestCancel();
    }
    worker.request_stop();
    worker.join();
}

void AlsaOutputPort::requestCancel()
{
    cancelling = true;
    // Refused only when the counter is already at its top, which leaves it readable.
    static_cast<void>(cancelFd.addToCounter(1));
}

void AlsaOutputPort::clearCancel()
{
    // Nothing to take is fine: the counter is clear either way.
    static_cast<void>(cancelFd.takeCounter());
}

void AlsaOutputPort::run(std::stop_token stopping)
{
    std::unique_lock lock(mutex);
    while (true) {
        // A chunk queued before the stop is still taken (cancelled) and reported.
        if (!changed.wait(lock, stopping, [this] { return outstanding != nullptr; }))
            return;
        BufferHeader* chunk = outstanding;
        Result written = success;
        if (!cancelling) {
            lock.unlock();
            written = writer->write(chunk->data, chunk->length, cancelFd.get());
            lock.lock();
        }
        // A cancelled chunk is given up on purpose, not lost.
        if (!cancelling && written != success) {
            failure = written;
            failureError = writer->lastError();
        }
        chunk->markDone();
        // Free for the next chunk before the report: the owner may queue it from the report.
        outstanding = nullptr;
        reporting = chunk;
        lock.unlock();
        callback(OutputMessage::done, instance, chunk);
        lock.lock();
        reporting = nullptr;
        changed.notify_all();
    }
}

}  // namespace midi
