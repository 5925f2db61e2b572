#include "bench/transmitter_run.h"

#include "bench/allocation_counter.h"
#include "bench/scoped_output_service.h"
#include "platform/midi/simulated_output.h"
#include "platform/notice_sink.h"
#include "support/virtual_clock.h"
#include "transmit/syx_transmitter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr std::uint32_t noticeMessage = 1035;
constexpr std::uint32_t firstChunk = 32;
constexpr std::int32_t longestTimerWait = 300;
constexpr std::uint64_t virtualStart = 1'000'000'000;

// Counts notices and nothing else: taking one allocates nothing.
class CountingSink final : public platform::NoticeSink {
public:
    void post(std::uint32_t, std::int32_t) noexcept override
    {
        alloc_count::ForeignScope foreign;
        pending.fetch_add(1, std::memory_order_acq_rel);
    }

    [[nodiscard]] bool take()
    {
        std::uint32_t count = pending.load(std::memory_order_acquire);
        while (count != 0 &&
               !pending.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
        }
        return count != 0;
    }

private:
    std::atomic<std::uint32_t> pending{0};
};

// The window's wake-up cycle: a notice pumps at once when the pacing window is over, else arms
// one timer of at most 300 ms and drops further notices until it fires.
class Driver {
public:
    Driver(SYXTransmitter& driven, CountingSink& sink, VirtualClock& time,
           const midi::SimulatedOutputService& port)
        : transmitter(driven), notices(sink), clock(time), outputs(port)
    {
    }

    // Returns whether the transfer succeeded.
    bool Run()
    {
        for (;;) {
            const std::optional<std::uint64_t> wire = outputs.settle();
            const std::uint64_t now = clock.microseconds();
            if (notices.take()) {
                if (timer != noTimer)
                    continue;
                std::int32_t wait = 0;
                {
                    alloc_count::TransmitterScope scope;
                    wait = transmitter.TimeToWait();
                }
                if (wait <= 0) {
                    if (const std::optional<bool> end = Pump())
                        return *end;
                    continue;
                }
                timer = now + static_cast<std::uint64_t>(std::min(wait, longestTimerWait)) * 1000;
                continue;
            }
            if (timer != noTimer && timer <= now) {
                timer = noTimer;
                if (const std::optional<bool> end = Pump())
                    return *end;
                continue;
            }
            std::uint64_t next = timer;
            if (wire && (next == noTimer || *wire < next))
                next = *wire;
            if (next == noTimer)
                return false;  // nothing left that could move the transfer on
            clock.advanceTo(next);
        }
    }

    // Made by the Service() call that threw the outcome: the runtime's exception object.
    [[nodiscard]] std::uint64_t OutcomeAllocations() const { return outcomeAllocations; }

private:
    static constexpr std::uint64_t noTimer = 0;

    // The outcome once the transfer has ended.
    std::optional<bool> Pump()
    {
        const std::uint64_t before = alloc_count::transmitter();
        alloc_count::TransmitterScope scope;
        try {
            static_cast<void>(transmitter.Service());
            return std::nullopt;
        } catch (const SYXTransmitter::Success&) {
            outcomeAllocations = alloc_count::transmitter() - before;
            return true;
        } catch (const SYXTransmitter::Except&) {
            outcomeAllocations = alloc_count::transmitter() - before;
            return false;
        }
    }

    SYXTransmitter& transmitter;
    CountingSink& notices;
    VirtualClock& clock;
    const midi::SimulatedOutputService& outputs;
    std::uint64_t timer = noTimer;  // when the armed timer fires; the clock starts far above 0
    std::uint64_t outcomeAllocations = 0;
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
    CountingSink sink;
    transmitter.SetNotify(&sink, noticeMessage);

    auto* copy = static_cast<std::uint8_t*>(std::malloc(image.size()));
    if (copy == nullptr)
        return run;
    std::memcpy(copy, image.data(), image.size());

    const std::uint64_t before = alloc_count::transmitter();
    try {
        alloc_count::TransmitterScope scope;
        transmitter.Start(0, copy, static_cast<std::uint32_t>(image.size()), true, firstChunk);
    } catch (const SYXTransmitter::Except&) {
        return run;
    }
    Driver driver(transmitter, sink, clock, outputs);
    run.completed = driver.Run();
    {
        alloc_count::TransmitterScope scope;
        transmitter.Close();
    }
    run.outcomeAllocations = driver.OutcomeAllocations();
    run.allocations = alloc_count::transmitter() - before - driver.OutcomeAllocations();
    run.chunks = static_cast<std::uint32_t>(outputs.queued().size());
    return run;
}
