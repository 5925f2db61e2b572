/*
 * Simulates MIDI output ports whose chunks take wire time on a given clock. longMessage() works
 * out when a chunk starts and ends on the wire and stores it; the port's worker thread takes it,
 * waits as the mode asks, records the bytes that arrived, marks the header done and reports it.
 * The service and its ports share one State, whose mutex also guards the port's changing fields
 * and whose condition variable announces changes to them. A header is prepared, queued, reported
 * done and then unprepared, and it must stay alive while queued.
 */
#include "support/simulated_output.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace midi {
namespace {

// 10 bits a byte at 31,250 baud.
constexpr std::uint64_t byteMicroseconds = 320;

// Declared early because State points to the open port, while the port's class needs State to be
// complete.
class SimulatedPort;

}  // namespace

// Everything the service and its ports share, guarded by one mutex. Waits on `changed`
// release the mutex, and no callback runs with it held, so callers never wait for the wire.
class SimulatedOutputService::State {
public:
    State(std::vector<Device> list, const platform::Clock& time, bool reportAtWireEnd)
        : clock(time), reportOnWireEnd(reportAtWireEnd), devices(std::move(list))
    {
    }

    mutable std::mutex mutex;
    // The _any variant is needed for waits that take a stop token. Threads with different
    // conditions wait on it, so changes are announced with notify_all().
    mutable std::condition_variable_any changed;
    const platform::Clock& clock;
    const bool reportOnWireEnd;
    // Constant after construction, so deviceCount() and deviceCaps() read it without the mutex.
    const std::vector<Device> devices;
    Faults faults;
    std::vector<ReceivedByte> received;
    std::vector<QueuedChunk> queued;
    // A chunk queued before this time starts at this time, not at once.
    std::uint64_t wireFree = 0;  // when the wire has sent everything handed to it so far
    std::uint32_t opens = 0;
    SimulatedPort* openPort = nullptr;  // one port at a time, like an exclusive hardware port
};

namespace {

using State = SimulatedOutputService::State;

class SimulatedPort final : public OutputPort {
public:
    SimulatedPort(std::shared_ptr<State> shared, OutputCallback report, void* reportInstance)
        : state(std::move(shared)),
          callback(report),
          instance(reportInstance),
          worker([this](std::stop_token stopping) { run(stopping); })
    {
    }

    ~SimulatedPort() override
    {
        // reset() comes first because close() would wait without end for a chunk that never
        // completes. After an explicit close() both calls just return errorInvalidHandle.
        static_cast<void>(reset());
        static_cast<void>(close());
    }

    SimulatedPort(const SimulatedPort&) = delete;
    SimulatedPort& operator=(const SimulatedPort&) = delete;

    PortDetail detail(Result failed) const override
    {
        return {{{}, {}, {}, "simulated"}, resultError(failed)};
    }

    Result prepareHeader(BufferHeader& header) override
    {
        std::lock_guard lock(state->mutex);
        if (closed)
            return errorInvalidHandle;
        if (header.has(headerInQueue))
            return errorStillPlaying;
        // chunksTried still holds the index of the chunk about to be queued, since longMessage()
        // is what advances it. An unset fault compares unequal to any index.
        if (state->faults.failPrepareAt == chunksTried)
            return errorNoMemory;
        header.set(headerPrepared);
        return success;
    }

    Result longMessage(BufferHeader& header) override
    {
        std::lock_guard lock(state->mutex);
        if (closed)
            return errorInvalidHandle;
        if (!header.has(headerPrepared))
            return errorUnprepared;
        // The simulated unit takes one long message at a time.
        if (header.has(headerInQueue) || chunk)
            return errorStillPlaying;
        // Chunks that fail by a fault below still use up an index; calls refused above do not.
        const std::uint32_t index = chunksTried++;
        if (writeFailed || (state->faults.vanishAt && index >= *state->faults.vanishAt))
            return errorDeviceGone;
        if (state->faults.failQueueAt == index)
            return errorGeneric;

        const std::uint64_t now = state->clock.microseconds();
        state->queued.push_back({header.length, now});
        const bool stuck = state->faults.neverCompleteAt == index;
        // The chunk is still accepted here. The flag stays set for the life of the port, so
        // unprepareHeader() and later queues report errorDeviceGone.
        writeFailed = state->faults.failWriteAt == index;
        // A chunk of 100 bytes queued at 1,000 us on a free wire ends at 33,000 us. If it is
        // reported done early and the next is queued at 5,000 us, that one starts at 33,000 us.
        const std::uint64_t start = std::max(now, state->wireFree);
        const std::uint64_t end = start + byteMicroseconds * header.length;
        // A stuck chunk sends nothing, so it must not hold up the wire for chunks after it.
        if (!stuck)
            state->wireFree = end;
        header.markQueued();
        chunk.emplace(&header, start, end, stuck);
        state->changed.notify_all();
        return success;
    }

    Result unprepareHeader(BufferHeader& header) override
    {
        std::lock_guard lock(state->mutex);
        if (closed)
            return errorInvalidHandle;
        if (header.has(headerInQueue))
            return errorStillPlaying;
        header.clear(headerPrepared);
        return writeFailed ? errorDeviceGone : success;
    }

    Result reset() override
    {
        std::unique_lock lock(state->mutex);
        if (closed || closing)
            return errorInvalidHandle;
        if (chunk)
            chunk->ended.request_stop();
        // Bounded: every wait of the port's thread ends on the chunk's stop request.
        state->changed.wait(lock, [this] { return !chunk && !reporting; });
        return success;
    }

    Result close() override
    {
        {
            std::unique_lock lock(state->mutex);
            if (closed || closing)
                return errorInvalidHandle;
            // As a real port does, a queued chunk is let finish first: only reset() ends one
            // early, so a close that skips it waits as long as the chunk takes.
            state->changed.wait(lock, [this] { return !chunk && !reporting; });
            // Set under the same lock as the wait, so a second close() or a reset() on another
            // thread is refused while this one joins the worker.
            closing = true;
        }
        // Joined with the mutex released, because the worker must take the mutex again to leave
        // its wait.
        worker.request_stop();
        worker.join();
        {
            std::lock_guard lock(state->mutex);
            closed = true;
            state->openPort = nullptr;
            // Wakes settle(), which returns once no port is open.
            state->changed.notify_all();
        }
        callback(OutputMessage::closed, instance, nullptr);
        return success;
    }

    // Both with the state's mutex held.
    [[nodiscard]] bool settled() const
    {
        // The callback may queue another chunk, so the port is not settled until the report has
        // returned.
        if (reporting)
            return false;
        if (!chunk || chunk->stuck)
            return true;
        // For a chunk that ends at 33,000 us the port is settled while the clock shows 32,999.
        // From 33,000 on, the worker still has to report it.
        return state->reportOnWireEnd && !chunk->ended.stop_requested() &&
               chunk->end > state->clock.microseconds();
    }

    [[nodiscard]] std::optional<std::uint64_t> wireDeadline() const
    {
        if (chunk && !chunk->stuck && state->reportOnWireEnd)
            return chunk->end;
        return std::nullopt;
    }

private:
    struct Chunk {
        Chunk(BufferHeader* queuedHeader, std::uint64_t wireStart, std::uint64_t wireEnd,
              bool neverCompletes)
            : header(queuedHeader), start(wireStart), end(wireEnd), stuck(neverCompletes)
        {
        }

        BufferHeader* header;
        std::uint64_t start;  // when its first bit goes onto the wire
        std::uint64_t end;    // when its last bit leaves it
        bool stuck;           // never reported done, never sent
        bool taken = false;
        std::stop_source ended;  // reset() ends the chunk early
    };

    void run(std::stop_token stopping)
    {
        std::unique_lock lock(state->mutex);
        for (;;) {
            // Returns false when a stop is requested and no chunk waits, which ends the thread.
            if (!state->changed.wait(lock, stopping, [this] { return chunk && !chunk->taken; }))
                return;
            chunk->taken = true;
            // Copied out under the mutex, because the clock wait below runs without it.
            const std::stop_token ended = chunk->ended.get_token();
            bool leftWire = false;
            if (chunk->stuck) {
                // The condition is never true, so nothing but the stop request from reset() ends
                // this wait.
                state->changed.wait(lock, ended, [] { return false; });
            } else if (state->reportOnWireEnd) {
                const std::uint64_t end = chunk->end;
                lock.unlock();
                leftWire = state->clock.waitUntil(end, ended);
                lock.lock();
            } else {
                // An instantly draining port counts the whole chunk as sent unless reset() came
                // first, so its arrival times may lie ahead of the clock.
                leftWire = !ended.stop_requested();
            }
            if (!chunk->stuck && !writeFailed)
                deliver(leftWire ? chunk->end : state->clock.microseconds());
            BufferHeader* header = chunk->header;
            header->markDone();
            // The slot is emptied before the report so that the callback can queue the next chunk.
            // Setting reporting under the same lock leaves no moment in which reset(), close() or
            // settle() could take the port for idle.
            chunk.reset();
            reporting = true;
            // Released for the callback, since longMessage() and the other port calls lock this
            // mutex.
            lock.unlock();
            callback(OutputMessage::done, instance, header);
            lock.lock();
            reporting = false;
            state->changed.notify_all();
        }
    }

    // Records the chunk's bytes that have left the wire by `until`; with the mutex held.
    void deliver(std::uint64_t until)
    {
        const std::uint8_t* bytes = chunk->header->data;
        std::uint32_t sent = 0;
        for (; sent < chunk->header->length; ++sent) {
            // A byte arrives when its last bit does. With a start at 1,000 us and a cut at 2,000
            // us, the bytes at 1,320, 1,640 and 1,960 us are kept and the one due at 2,280 us is
            // lost.
            const std::uint64_t arrival = chunk->start + byteMicroseconds * (sent + 1);
            if (arrival > until)
                break;
            state->received.push_back({bytes[sent], arrival});
        }
        // A chunk cut short gives back the rest of its wire time; in that example the wire is free
        // again from 1,960 us.
        if (sent < chunk->header->length)
            state->wireFree = chunk->start + byteMicroseconds * sent;
    }

    const std::shared_ptr<State> state;
    const OutputCallback callback;
    void* const instance;
    // Guarded by the state's mutex.
    std::optional<Chunk> chunk;
    // Counted per port, so fault indexes start again from 0 when a new port is opened.
    std::uint32_t chunksTried = 0;
    bool writeFailed = false;
    bool reporting = false;  // a done report is running on the port's thread
    bool closing = false;
    bool closed = false;
    // Last, so it starts once everything it reads exists.
    std::jthread worker;
};

}  // namespace

SimulatedOutputService::SimulatedOutputService(std::vector<Device> devices,
                                               const platform::Clock& clock, bool reportOnWireEnd)
    : state(std::make_shared<State>(std::move(devices), clock, reportOnWireEnd))
{
}

SimulatedOutputService::~SimulatedOutputService() = default;

void SimulatedOutputService::setFaults(const Faults& faults)
{
    // The port reads the faults at each call, so a change also affects a port that is already
    // open.
    std::lock_guard lock(state->mutex);
    state->faults = faults;
}

std::uint32_t SimulatedOutputService::deviceCount()
{
    return static_cast<std::uint32_t>(state->devices.size());
}

Result SimulatedOutputService::deviceCaps(std::uint32_t index, DeviceCaps& caps)
{
    if (index >= state->devices.size())
        return errorBadDevice;
    const Device& device = state->devices[index];
    if (device.capsFail)
        return errorGeneric;
    caps.name = device.name;
    caps.technology = device.technology;
    return success;
}

Result SimulatedOutputService::open(std::uint32_t index, OutputCallback callback, void* instance,
                                    std::unique_ptr<OutputPort>& port)
{
    std::unique_ptr<SimulatedPort> opened;
    {
        std::lock_guard lock(state->mutex);
        if (index >= state->devices.size())
            return errorBadDevice;
        if (state->faults.failOpen || state->openPort != nullptr)
            return errorAllocated;
        // The new port's worker starts at once but blocks on the mutex until this scope ends.
        opened = std::make_unique<SimulatedPort>(state, callback, instance);
        state->openPort = opened.get();
        ++state->opens;
    }
    // The port is handed over before the opened report, so the callback finds it in place, and the
    // mutex is already free.
    port = std::move(opened);
    callback(OutputMessage::opened, instance, nullptr);
    return success;
}

PortDetail SimulatedOutputService::openDetail(std::uint32_t index, Result failed) const
{
    std::lock_guard lock(state->mutex);
    const std::string name = index < state->devices.size() ? state->devices[index].name : "";
    return {{name, {}, {}, "simulated"}, resultError(failed)};
}

std::vector<SimulatedOutputService::ReceivedByte> SimulatedOutputService::received() const
{
    std::lock_guard lock(state->mutex);
    return state->received;
}

std::vector<SimulatedOutputService::QueuedChunk> SimulatedOutputService::queued() const
{
    std::lock_guard lock(state->mutex);
    return state->queued;
}

bool SimulatedOutputService::portOpen() const
{
    std::lock_guard lock(state->mutex);
    return state->openPort != nullptr;
}

std::uint32_t SimulatedOutputService::opens() const
{
    std::lock_guard lock(state->mutex);
    return state->opens;
}

void SimulatedOutputService::clearRecordings()
{
    // The wire's busy time and the count of opens are kept.
    std::lock_guard lock(state->mutex);
    state->received.clear();
    state->queued.clear();
}

std::optional<std::uint64_t> SimulatedOutputService::settle() const
{
    std::unique_lock lock(state->mutex);
    state->changed.wait(
        lock, [this] { return state->openPort == nullptr || state->openPort->settled(); });
    // The mutex is held from the end of the wait to the return, so the port cannot close in
    // between.
    if (state->openPort == nullptr)
        return std::nullopt;
    return state->openPort->wireDeadline();
}

}  // namespace midi
