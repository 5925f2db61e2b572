#include "platform/midi/alsa_output_service.h"

namespace midi {

// The one place that picks the backend.
std::unique_ptr<OutputService> makeSystemOutputService()
{
    return std::make_unique<AlsaOutputService>();
}

}  // namespace midi
