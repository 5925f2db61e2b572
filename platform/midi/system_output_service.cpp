#ifdef _WIN32
#include "platform/midi/winmm/winmm_output_service.h"
#else
#include "platform/midi/alsa/alsa_output_service.h"
#endif

namespace midi {

// The one place that picks the backend.
std::unique_ptr<OutputService> makeSystemOutputService()
{
#ifdef _WIN32
    return std::make_unique<WinmmOutputService>(systemWinmmCalls());
#else
    return std::make_unique<AlsaOutputService>();
#endif
}

}  // namespace midi
