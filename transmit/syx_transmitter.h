#pragma once

#include "platform/clock.h"
#include "platform/midi/buffer_header.h"
#include "platform/midi/output_service.h"
#include "platform/notice_sink.h"
#include "transmit/failure_cause.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Streams one byte image to one MIDI output port as paced long messages: the first chunk at
// once, then 64-byte chunks, each only after the previous one is done and its wire time has
// passed. Driven from the owner's thread; the port's thread only reports finished chunks.
class SYXTransmitter {
public:
    // Outcome of a transfer, thrown by value. Both point at static texts.
    struct Except {
        const char* message;
        const char* caption;
    };
    struct Success : Except {};

    // The largest image Start takes: keeps outstanding * 100 within 32 bits when the percentage
    // is computed.
    static constexpr std::uint32_t largestImage = 42'949'672;
    // Every chunk after the first.
    static constexpr std::uint32_t laterChunkSize = 64;
    // Extra pause after the first chunk, so the unit can get ready for the image.
    static constexpr std::int32_t firstChunkPause = 500;
    // The notice message used until SetNotify names another one.
    static constexpr std::uint32_t defaultNotifyMessage = 1024;

    explicit SYXTransmitter(midi::OutputService& outputs,
                            const platform::Clock& time = platform::systemClock());
    ~SYXTransmitter();
    SYXTransmitter(const SYXTransmitter&) = delete;
    SYXTransmitter& operator=(const SYXTransmitter&) = delete;

    void SetNotify(platform::NoticeSink* window, std::uint32_t message);
    [[nodiscard]] bool IsOpen() const { return port != nullptr; }
    // With ownsData the transmitter frees `data` (from malloc) on every path, failure included,
    // but keeps it (leaked) while a driver that would not let go may still read a chunk of it.
    void Start(std::uint32_t deviceId, std::uint8_t* data, std::uint32_t size, bool ownsData,
               std::uint32_t firstChunk);
    // Percentage delivered; throws Except on a failed chunk, Success once all is done.
    int Service();
    [[nodiscard]] std::int32_t TimeToWait() const;
    void Close();
    // Where the transfer stands, or why it ended once Start or Service has thrown: for the
    // record, never for a box.
    [[nodiscard]] FailureCause Cause() const;

    // Wire time of a chunk in ms: n bytes at 2,812.5 bytes/s, rounded half up.
    [[nodiscard]] static std::int32_t ChunkTime(std::uint32_t bytes);

private:
    void SendNext();
    void OnBufferDone(midi::BufferHeader* finished);
    void PostNotify(std::int32_t value);
    // Fixes the cause before the port goes: `step` none for a transfer that ends well.
    void RecordCause(TransferStep step);

    static void Callback(midi::OutputMessage message, void* instance, midi::BufferHeader* header);

    midi::OutputService& service;
    const platform::Clock& clock;

    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    bool ownsData = false;
    const std::uint8_t* cursor = nullptr;
    std::uint32_t chunkSize = 0;
    std::uint32_t remaining = 0;
    std::atomic<std::uint32_t> inFlight{0};
    std::uint32_t sendTime = 0;
    std::int32_t sendDuration = 0;
    // The first pause also counts from the first chunk's completion report, whose time the
    // port's thread notes: a first write that came late must not shorten it.
    std::atomic<bool> firstChunkOut{false};
    std::atomic<std::uint32_t> firstDoneTime{0};
    bool firstPausePending = false;
    // Written on the owner's thread while no chunk is outstanding, read by the callback.
    std::atomic<midi::Result> lastError{midi::success};
    TransferStep failedStep = TransferStep::none;  // of lastError
    std::uint32_t deviceIndex = 0;
    std::uint32_t startTime = 0;
    // Bytes of the chunks reported done, less one whose write failed; counted by the port's
    // thread, so that a chunk counts as soon as it is done, not when the next one is due.
    std::atomic<std::uint32_t> delivered{0};
    FailureCause cause;
    std::unique_ptr<midi::OutputPort> port;
    midi::BufferHeader header;
    platform::NoticeSink* notifyWindow = nullptr;
    std::uint32_t notifyMessage = defaultNotifyMessage;
};
