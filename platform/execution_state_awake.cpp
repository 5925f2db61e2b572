/*
 * Asks Windows to stay awake through a function pointer and wraps a successful request in an
 * object whose destructor withdraws it.
 */
#include "platform/execution_state_awake.h"

#include "platform/debug_output.h"

namespace platform {
namespace {

class ExecutionStateAwake final : public KeepAwake {
public:
    explicit ExecutionStateAwake(SetExecutionState setState) : call(setState) {}
    ~ExecutionStateAwake() override { call(ES_CONTINUOUS); }
    ExecutionStateAwake(const ExecutionStateAwake&) = delete;
    ExecutionStateAwake& operator=(const ExecutionStateAwake&) = delete;

private:
    const SetExecutionState call;
};

}  // namespace

std::unique_ptr<KeepAwake> holdExecutionState(SetExecutionState call)
{
    // The previous state, 0 on failure.
    if (call(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        printDebugLine("Keeping the system awake: SetThreadExecutionState failed");
        return nullptr;
    }
    // Built only once the request has succeeded, so the destructor does not clear a state that was
    // refused.
    return std::make_unique<ExecutionStateAwake>(call);
}

}  // namespace platform
