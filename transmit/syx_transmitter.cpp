#include "transmit/syx_transmitter.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* deviceErrorCaption = "MIDI Device Error";
constexpr SYXTransmitter::Except openFailed{"Failed to open MIDI output", deviceErrorCaption};
constexpr SYXTransmitter::Except firstChunkFailed{"Failed to initialize MIDI buffers",
                                                  deviceErrorCaption};
constexpr SYXTransmitter::Except chunkFailed{"Failed to transmit MIDI data", deviceErrorCaption};
constexpr SYXTransmitter::Success transferDone{
    {"Closing MIDI device.", "Transmission complete..."}};

}  // namespace

SYXTransmitter::SYXTransmitter(midi::OutputService& outputs, const platform::Clock& time)
    : service(outputs), clock(time)
{
}

SYXTransmitter::~SYXTransmitter()
{
    Close();
}

void SYXTransmitter::SetNotify(platform::NoticeSink* window, std::uint32_t message)
{
    notifyWindow = window;
    notifyMessage = message;
}

std::int32_t SYXTransmitter::ChunkTime(std::uint32_t bytes)
{
    // 10 bits a byte at 28,125 bits/s: well below the 31,250 baud wire. In double from the
    // start: bytes * 10000 overflows 32 bits from 429,497 bytes on.
    return static_cast<std::int32_t>(static_cast<double>(bytes) * 10000 * 3.5555555555555555e-5 +
                                     0.5);
}

std::int32_t SYXTransmitter::TimeToWait() const
{
    const auto elapsed = static_cast<std::int32_t>(clock.milliseconds() - sendTime);
    return sendDuration - elapsed;
}

void SYXTransmitter::PostNotify(std::int32_t value)
{
    if (notifyMessage != 0 && notifyWindow != nullptr)
        notifyWindow->post(notifyMessage, value);
}

void SYXTransmitter::Start(std::uint32_t deviceId, std::uint8_t* image, std::uint32_t imageSize,
                           bool ownsImage, std::uint32_t firstChunk)
{
    if (IsOpen())
        Close();
    data = image;
    size = imageSize;
    ownsData = ownsImage;
    deviceIndex = deviceId;
    startTime = clock.milliseconds();
    cause = {};
    cause.total = size;
    failedStep = TransferStep::none;
    delivered = 0;
    try {
        // With nothing to queue no notice would ever come and the transfer would hang.
        if (size == 0 || size > largestImage || firstChunk == 0) {
            lastError = midi::errorInvalidParameter;
            RecordCause(TransferStep::queue);
            throw firstChunkFailed;
        }
        lastError = service.open(deviceId, &SYXTransmitter::Callback, this, port);
        if (lastError != midi::success) {
            port.reset();
            RecordCause(TransferStep::open);
            throw openFailed;
        }
        cause.detail = port->detail(midi::success);
        cursor = data;
        remaining = size;
        chunkSize = firstChunk;
        inFlight = 0;
        sendDuration = 0;
        sendTime = clock.milliseconds();
        header.flags = 0;
        firstChunkOut = true;
        firstPausePending = true;
        SendNext();
        sendDuration += firstChunkPause;
        if (lastError != midi::success) {
            RecordCause(failedStep);
            throw firstChunkFailed;
        }
    } catch (const Except&) {
        Close();
        throw;
    }
}

void SYXTransmitter::SendNext()
{
    // The header belongs to the port until its completion has been accounted for.
    if (inFlight != 0)
        return;
    // A port that writes on its own thread learns of a failed write only after the chunk was
    // queued; releasing the header is where that reaches us, for the last chunk too.
    if (header.has(midi::headerPrepared)) {
        lastError = port->unprepareHeader(header);
        if (lastError != midi::success) {
            // Its done report counted it, but the bytes did not go.
            delivered -= header.length;
            failedStep = remaining == 0 ? TransferStep::drain : TransferStep::write;
            return;
        }
        if (firstPausePending) {
            firstPausePending = false;
            const auto reportedAfter = static_cast<std::int32_t>(firstDoneTime - sendTime);
            sendDuration = std::max(sendDuration, reportedAfter + firstChunkPause);
        }
    }
    const std::int32_t wait = TimeToWait();
    if (wait > 0) {
        PostNotify(wait);
        return;
    }
    if (chunkSize > remaining)
        chunkSize = remaining;
    if (chunkSize == 0)
        return;
    header.data = cursor;
    header.length = chunkSize;
    header.flags = 0;
    lastError = port->prepareHeader(header);
    failedStep = TransferStep::queue;
    if (lastError != midi::success)
        return;
    remaining -= chunkSize;
    cursor += chunkSize;
    sendDuration = ChunkTime(chunkSize);
    sendTime = clock.milliseconds();
    lastError = port->longMessage(header);
    if (lastError != midi::success)
        return;
    failedStep = TransferStep::none;
    chunkSize = laterChunkSize;
    // The port may already have finished the chunk: both sides change the count atomically.
    inFlight += header.length;
}

void SYXTransmitter::Callback(midi::OutputMessage message, void* instance,
                              midi::BufferHeader* finished)
{
    if (message == midi::OutputMessage::done && finished != nullptr &&
        finished->has(midi::headerPrepared))
        static_cast<SYXTransmitter*>(instance)->OnBufferDone(finished);
}

void SYXTransmitter::OnBufferDone(midi::BufferHeader* finished)
{
    if (lastError != midi::success)
        return;
    if (firstChunkOut.exchange(false))
        firstDoneTime = clock.milliseconds();
    // Before the count in flight drops: the owner, once it sees 0, finds the chunk counted.
    delivered += finished->length;
    inFlight -= finished->length;
    PostNotify(0);
}

int SYXTransmitter::Service()
{
    if (!IsOpen())
        return 0;
    SendNext();
    if (lastError != midi::success) {
        RecordCause(failedStep);
        Close();
        throw chunkFailed;
    }
    const std::uint32_t outstanding = inFlight + remaining;
    // The last chunk is delivered once SendNext has released its header, where a failed write
    // shows. The count alone may have dropped to 0 after SendNext looked at it; the done
    // notice of that chunk brings the next call.
    if (outstanding != 0)
        return static_cast<int>(100 - (outstanding * 100) / size);
    if (header.has(midi::headerPrepared))
        return 99;
    const std::int32_t wait = TimeToWait();
    if (wait > 0) {
        PostNotify(wait);
        return 99;
    }
    RecordCause(TransferStep::none);
    throw transferDone;
}

void SYXTransmitter::RecordCause(TransferStep step)
{
    cause.step = step;
    cause.result = lastError;
    if (step == TransferStep::open)
        cause.detail = service.openDetail(deviceIndex, lastError);
    else if (port != nullptr)
        cause.detail = port->detail(lastError);
    else
        cause.detail.error = midi::resultError(lastError);
    cause.delivered = delivered;
    cause.elapsedMs = clock.milliseconds() - startTime;
}

FailureCause SYXTransmitter::Cause() const
{
    FailureCause now = cause;
    // A transfer that still runs: how far it has come.
    if (IsOpen()) {
        now.delivered = delivered;
        now.elapsedMs = clock.milliseconds() - startTime;
    }
    return now;
}

void SYXTransmitter::Close()
{
    bool chunkHeld = false;
    if (IsOpen()) {
        const midi::Result ended = inFlight != 0 ? port->reset() : midi::success;
        const midi::Result released =
            header.has(midi::headerPrepared) ? port->unprepareHeader(header) : midi::success;
        const midi::Result closed = port->close();
        port.reset();
        // No callback can come now, even after a failed close; a chunk the port could not
        // report is accounted for here.
        inFlight = 0;
        // A driver that would not let go may still read the bytes of a chunk it neither ended
        // nor released.
        chunkHeld = closed != midi::success &&
                    (ended != midi::success || released == midi::errorStillPlaying);
    }
    if (data != nullptr) {
        // Kept (leaked) rather than freed under a driver that may still read them.
        if (ownsData && !chunkHeld)
            std::free(data);
        data = nullptr;
        size = 0;
    }
}
