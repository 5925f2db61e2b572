#pragma once

#include "platform/file_descriptor.h"
#include "platform/midi/alsa/alsa_chunk_writer.h"
#include "platform/midi/output_port.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace midi {

// An open ALSA output: a thread of its own hands each queued chunk to the writer and reports
// it done through the callback. A failed write makes every later queue fail.
class AlsaOutputPort final : public OutputPort {
public:
    // Reports `opened` on success; on failure `port` stays empty. `address` says where the
    // writer leads.
    [[nodiscard]] static Result open(std::unique_ptr<ChunkWriter> writer, PortAddress address,
                                     OutputCallback callback, void* instance,
                                     std::unique_ptr<OutputPort>& port);
    ~AlsaOutputPort() override;
    AlsaOutputPort(const AlsaOutputPort&) = delete;
    AlsaOutputPort& operator=(const AlsaOutputPort&) = delete;

    [[nodiscard]] Result prepareHeader(BufferHeader& header) override;
    [[nodiscard]] Result longMessage(BufferHeader& header) override;
    [[nodiscard]] Result unprepareHeader(BufferHeader& header) override;
    [[nodiscard]] Result reset() override;
    [[nodiscard]] Result close() override;
    [[nodiscard]] PortDetail detail(Result failed) const override;

private:
    AlsaOutputPort(std::unique_ptr<ChunkWriter> output, PortAddress leadsTo,
                   platform::FileDescriptor cancel, OutputCallback report, void* reportInstance);
    void run(std::stop_token stopping);
    void stopThread();
    void requestCancel();  // with the mutex held
    // errorInvalidHandle once closed, else the sticky write failure; with the mutex held.
    [[nodiscard]] Result usableLocked() const;
    void clearCancel();

    std::unique_ptr<ChunkWriter> writer;
    const PortAddress address;
    const platform::FileDescriptor
        cancelFd;  // an eventfd: readable while a chunk is to be given up
    const OutputCallback callback;
    void* const instance;

    mutable std::mutex mutex;
    std::condition_variable_any changed;
    BufferHeader* outstanding = nullptr;  // queued and not yet finished
    BufferHeader* reporting = nullptr;    // finished, its report still running
    bool cancelling = false;
    bool closed = false;
    Result failure = success;
    SystemError failureError;  // the writer's account of `failure`
    std::jthread worker;       // last: it starts once everything above exists
};

}  // namespace midi
