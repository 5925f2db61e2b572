#pragma once

#include "platform/midi/output_service.h"

#include <cstdint>
#include <memory>
#include <optional>

// One unit whose port finishes each chunk inside longMessage and reports it done on the
// caller's thread before longMessage returns, which a MIDI service may do. A write told to
// fail shows only when its header is released, and fails every later queue, as with a port
// that writes on a thread of its own.
class CallerThreadOutput final : public midi::OutputService {
public:
    // Chunks counted from 0 in the order they are queued.
    explicit CallerThreadOutput(std::optional<std::uint32_t> failWriteAt) : failAt(failWriteAt) {}

    std::uint32_t deviceCount() override { return 1; }

    midi::Result deviceCaps(std::uint32_t index, midi::DeviceCaps& caps) override
    {
        if (index != 0)
            return midi::errorBadDevice;
        caps = {"Unit", midi::Technology::hardwarePort};
        return midi::success;
    }

    midi::Result open(std::uint32_t index, midi::OutputCallback callback, void* instance,
                      std::unique_ptr<midi::OutputPort>& port) override
    {
        if (index != 0)
            return midi::errorBadDevice;
        port = std::make_unique<Port>(callback, instance, failAt);
        return midi::success;
    }

private:
    class Port final : public midi::OutputPort {
    public:
        Port(midi::OutputCallback report, void* reportInstance,
             std::optional<std::uint32_t> failWriteAt)
            : callback(report), instance(reportInstance), failAt(failWriteAt)
        {
        }

        midi::Result prepareHeader(midi::BufferHeader& header) override
        {
            header.flags.fetch_or(midi::headerPrepared);
            return midi::success;
        }

        midi::Result longMessage(midi::BufferHeader& header) override
        {
            if (!header.has(midi::headerPrepared))
                return midi::errorUnprepared;
            if (writeFailed)
                return midi::errorDeviceGone;
            writeFailed = failAt == queued++;
            header.markQueued();
            header.markDone();
            callback(midi::OutputMessage::done, instance, &header);
            return midi::success;
        }

        midi::Result unprepareHeader(midi::BufferHeader& header) override
        {
            header.flags.fetch_and(~std::uint32_t{midi::headerPrepared});
            return writeFailed ? midi::errorDeviceGone : midi::success;
        }

        midi::Result reset() override { return midi::success; }
        midi::Result close() override { return midi::success; }

    private:
        const midi::OutputCallback callback;
        void* const instance;
        const std::optional<std::uint32_t> failAt;
        std::uint32_t queued = 0;
        bool writeFailed = false;
    };

    const std::optional<std::uint32_t> failAt;
};
