#include "platform/keep_awake.h"

#ifdef _WIN32
#include "platform/execution_state_awake.h"
#else
#include "platform/logind_inhibitor.h"
#endif

namespace platform {

// The one place that picks the platform's way.
std::unique_ptr<KeepAwake> keepAwake()
{
#ifdef _WIN32
    return holdExecutionState(&SetThreadExecutionState);
#else
    return takeLogindInhibitor();
#endif
}

}  // namespace platform
