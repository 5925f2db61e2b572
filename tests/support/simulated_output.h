#pragma once

#include "platform/clock.h"
#include "platform/midi/output_service.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace midi {

// A MIDI output service that needs no hardware. Its ports model a 31,250-baud wire
// (320 us a byte), hand every byte to a recorder with the time it would arrive at the unit,
// report completion on their own thread, and fail on request at any step. Like a real port,
// close() lets a queued chunk finish; reset() ends it at once.
class SimulatedOutputService final : public OutputService {
public:
    struct Device {
        std::string name;
        Technology technology = Technology::hardwarePort;
        bool capsFail = false;  // deviceCaps() fails for this one
    };

    // Chunks are counted from 0, in the order they are queued on the open port.
    struct Faults {
        bool failOpen = false;
        std::optional<std::uint32_t> failPrepareAt;
        std::optional<std::uint32_t> failQueueAt;
        std::optional<std::uint32_t> neverCompleteAt;  // queued, but never reported done
        std::optional<std::uint32_t> vanishAt;  // device unplugged: this queue and all after fail
        // Accepted and reported done, but nothing arrives: the failure shows when the header is
        // released, and every later queue fails, as with a port that writes on its own thread.
        std::optional<std::uint32_t> failWriteAt;
    };

    struct ReceivedByte {
        std::uint8_t value;
        std::uint64_t microseconds;  // when its last bit left the wire
    };

    struct QueuedChunk {
        std::uint32_t length;
        std::uint64_t microseconds;  // when longMessage() was called
    };

    // With `reportOnWireEnd` a chunk is reported done when its last byte has left the wire;
    // without, as soon as the port's thread has taken it (an instantly draining port).
    explicit SimulatedOutputService(std::vector<Device> devices,
                                    const platform::Clock& clock = platform::systemClock(),
                                    bool reportOnWireEnd = true);
    ~SimulatedOutputService() override;

    void setFaults(const Faults& faults);

    [[nodiscard]] std::uint32_t deviceCount() override;
    [[nodiscard]] Result deviceCaps(std::uint32_t index, DeviceCaps& caps) override;
    [[nodiscard]] Result open(std::uint32_t index, OutputCallback callback, void* instance,
                              std::unique_ptr<OutputPort>& port) override;
    [[nodiscard]] PortDetail openDetail(std::uint32_t index, Result failed) const override;

    // What the unit received, across every port opened so far, in order.
    [[nodiscard]] std::vector<ReceivedByte> received() const;
    [[nodiscard]] std::vector<QueuedChunk> queued() const;
    [[nodiscard]] bool portOpen() const;
    [[nodiscard]] std::uint32_t opens() const;
    // Clears the recordings; call while no port is open.
    void clearRecordings();

    // Waits (in real time) until the open port's thread has done everything it can before the
    // clock moves on: no chunk waits to be taken or reported unless it waits for the wire.
    // Returns the clock time at which that chunk will leave the wire, if one does; a driver of
    // a virtual clock advances to it.
    [[nodiscard]] std::optional<std::uint64_t> settle() const;

    class State;

private:
    std::shared_ptr<State> state;
};

}  // namespace midi
