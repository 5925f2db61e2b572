#include "platform/midi/output_service.h"

namespace midi {
namespace {

// Until a real backend exists the machine has no MIDI outputs.
class NoOutputService final : public OutputService {
public:
    std::uint32_t deviceCount() override { return 0; }
    Result deviceCaps(std::uint32_t, DeviceCaps&) override { return errorBadDevice; }
    Result open(std::uint32_t, OutputCallback, void*, std::unique_ptr<OutputPort>&) override
    {
        return errorBadDevice;
    }
};

}  // namespace

std::unique_ptr<OutputService> makeSystemOutputService()
{
    return std::make_unique<NoOutputService>();
}

}  // namespace midi
