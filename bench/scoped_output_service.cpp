/*
 * Forwards calls to the wrapped service and its ports while marking whose code is running. Calls
 * going down open a ForeignScope; reports coming up pass through ScopedPort::Report, which opens a
 * TransmitterScope on the thread the port calls from. For that the inner port is given the wrapper
 * as its instance, and the wrapper keeps the caller's callback and instance.
 */
#include "bench/scoped_output_service.h"

#include "bench/allocation_counter.h"

#include <utility>

namespace {

class ScopedPort final : public midi::OutputPort {
public:
    ScopedPort(midi::OutputCallback report, void* reportInstance)
        : callback(report), instance(reportInstance)
    {
    }

    // Resets the inner port by hand, since members are destroyed only after this body, when the
    // scope has already ended.
    ~ScopedPort() override
    {
        alloc_count::ForeignScope foreign;
        inner.reset();
    }

    ScopedPort(const ScopedPort&) = delete;
    ScopedPort& operator=(const ScopedPort&) = delete;

    static void Report(midi::OutputMessage message, void* self, midi::BufferHeader* header)
    {
        const auto* port = static_cast<const ScopedPort*>(self);
        alloc_count::TransmitterScope transmitter;
        port->callback(message, port->instance, header);
    }

    midi::Result prepareHeader(midi::BufferHeader& header) override
    {
        alloc_count::ForeignScope foreign;
        return inner->prepareHeader(header);
    }

    midi::Result longMessage(midi::BufferHeader& header) override
    {
        alloc_count::ForeignScope foreign;
        return inner->longMessage(header);
    }

    midi::Result unprepareHeader(midi::BufferHeader& header) override
    {
        alloc_count::ForeignScope foreign;
        return inner->unprepareHeader(header);
    }

    midi::Result reset() override
    {
        alloc_count::ForeignScope foreign;
        return inner->reset();
    }

    midi::Result close() override
    {
        alloc_count::ForeignScope foreign;
        return inner->close();
    }

    // Public so that open() can have it filled after the wrapper is built.
    std::unique_ptr<midi::OutputPort> inner;

private:
    const midi::OutputCallback callback;
    void* const instance;
};

}  // namespace

ScopedOutputService::ScopedOutputService(midi::OutputService& wrapped) : inner(wrapped) {}

std::uint32_t ScopedOutputService::deviceCount()
{
    alloc_count::ForeignScope foreign;
    return inner.deviceCount();
}

midi::Result ScopedOutputService::deviceCaps(std::uint32_t index, midi::DeviceCaps& caps)
{
    alloc_count::ForeignScope foreign;
    return inner.deviceCaps(index, caps);
}

midi::Result ScopedOutputService::open(std::uint32_t index, midi::OutputCallback callback,
                                       void* instance, std::unique_ptr<midi::OutputPort>& port)
{
    alloc_count::ForeignScope foreign;
    // The wrapper exists first: the inner port may report `opened` before open() returns.
    auto scoped = std::make_unique<ScopedPort>(callback, instance);
    // The inner port keeps being answered through this address, which stays valid because moving
    // the unique_ptr does not move the object.
    const midi::Result result = inner.open(index, &ScopedPort::Report, scoped.get(), scoped->inner);
    // On failure the caller's port is left as it was, and the wrapper is destroyed while the
    // ForeignScope is still open.
    if (result == midi::success)
        port = std::move(scoped);
    return result;
}
