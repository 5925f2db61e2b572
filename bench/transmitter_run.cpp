/*
 * Runs one transfer on a virtual clock and splits its allocations into the transmitter's own and
 * those of the call that ended it. Scope objects mark whose code is running: a TransmitterScope
 * surrounds Start, Close and each of the driver's calls into the pump, and a ForeignScope is
 * nested inside where control passes to the queue or back to the driver. The figures are
 * differences between readings of one running counter, so earlier runs do not disturb them.
 */
#include "bench/transmitter_run.h"

#include "bench/allocation_counter.h"
#include "bench/scoped_output_service.h"
#include "support/malloc_copy.h"
#include "support/notice_queue.h"
#include "support/simulated_output.h"
#include "support/transfer_driver.h"
#include "support/virtual_clock.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <optional>

namespace {

constexpr std::uint64_t virtualStart = 1'000'000'000;
// The longest span that can be added to the virtual start without wrapping past the 64-bit
// maximum.
constexpr std::uint64_t noLimit = ~std::uint64_t{0} - virtualStart;

// Hands the transmitter's notices to the driver's queue; the queue's own work is not the
// transmitter's.
class ForeignNotices final : public platform::NoticeSink {
public:
    explicit ForeignNotices(NoticeQueue& queue) : notices(queue) {}

    void post(std::uint32_t message, std::int32_t value) noexcept override
    {
        const alloc_count::ForeignScope foreign;
        notices.post(message, value);
    }

private:
    NoticeQueue& notices;
};

// Counts the driver's calls into the pump as the transmitter's own code, and keeps what the last
// one made.
class CountedCalls final : public TransferDriver::CallHook {
public:
    // The driver must pair entering with left, and pausing with resuming inside them. The scopes
    // live in optionals because each has to outlast the hook call that opens it.
    void entering() override
    {
        scope.emplace();
        atEntry = alloc_count::transmitter();
    }

    void left() override
    {
        // Overwritten by each call, so after the run it holds the count of the final one.
        lastCall = alloc_count::transmitter() - atEntry;
        scope.reset();
    }

    void pausing() override { foreign.emplace(); }
    void resuming() override { foreign.reset(); }

    // The call that ended the transfer threw its outcome: the runtime's exception object.
    [[nodiscard]] std::uint64_t lastCallAllocations() const { return lastCall; }

private:
    std::optional<alloc_count::TransmitterScope> scope;
    std::optional<alloc_count::ForeignScope> foreign;
    std::uint64_t atEntry = 0;
    std::uint64_t lastCall = 0;
};

}  // namespace

TransmitterRun RunTransmitter(const std::vector<std::uint8_t>& image)
{
    TransmitterRun run;
    VirtualClock clock(virtualStart);
    midi::SimulatedOutputService outputs({{"Simulated MIDI Out", midi::Technology::hardwarePort}},
                                         clock);
    ScopedOutputService scoped(outputs);
    SYXTransmitter transmitter(scoped, clock);
    NoticeQueue notices;
    ForeignNotices sink(notices);
    transmitter.SetNotify(&sink, WM_TRANSMIT_NOTIFY);
    CountedCalls calls;
    TransferDriver driver(transmitter, notices, clock, &calls);

    // The copy is made before the first reading and outside any scope, so it is not charged to the
    // transmitter.
    std::uint8_t* copy = mallocCopy(image.data(), image.size());
    const std::uint64_t before = alloc_count::transmitter();
    try {
        const alloc_count::TransmitterScope scope;
        transmitter.Start(0, copy, static_cast<std::uint32_t>(image.size()), true, firstChunkSize);
    } catch (const SYXTransmitter::Except&) {
        // A refused Start gives a run that is not completed, with every count at 0.
        return run;
    }
    const TransferDriver::Run driven = driver.runVirtual(clock, outputs, noLimit);
    run.completed = driven.end == TransferDriver::End::success;
    {
        // Close runs outside the driver's hooks, so it needs a scope of its own to be counted.
        const alloc_count::TransmitterScope scope;
        transmitter.Close();
    }
    run.outcomeAllocations = calls.lastCallAllocations();
    // The last call's share is taken out of the total: 12 counted since the first reading, 3 of
    // them in the last call, gives 9 here and 3 for the outcome.
    run.allocations = alloc_count::transmitter() - before - run.outcomeAllocations;
    run.chunks = static_cast<std::uint32_t>(outputs.queued().size());
    return run;
}
