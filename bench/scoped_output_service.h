#pragma once

#include "platform/midi/output_service.h"

#include <cstdint>
#include <memory>

// Wraps an output service so that allocation counting can tell the transmitter from the port:
// every call into the service or a port runs in a ForeignScope, and the port's completion
// callback into the transmitter runs in a TransmitterScope.
class ScopedOutputService final : public midi::OutputService {
public:
    explicit ScopedOutputService(midi::OutputService& wrapped);

    [[nodiscard]] std::uint32_t deviceCount() override;
    [[nodiscard]] midi::Result deviceCaps(std::uint32_t index, midi::DeviceCaps& caps) override;
    [[nodiscard]] midi::Result open(std::uint32_t index, midi::OutputCallback callback,
                                    void* instance,
                                    std::unique_ptr<midi::OutputPort>& port) override;

private:
    midi::OutputService& inner;
};
