#include "platform/execution_state_awake.h"

#include "platform/debug_output.h"

namespace platform {
namespace {

class ExecutionStateAwake final : public KeepAwake {
public:
    ExecutionStateAwake(SetExecutionState setState, bool set) : call(setState), held(set) {}
    ~ExecutionStateAwake() override
    {
        if (held)
            call(ES_CONTINUOUS);
    }
    ExecutionStateAwake(const ExecutionStateAwake&) = delete;
    ExecutionStateAwake& operator=(const ExecutionStateAwake&) = delete;

    std::string State() const override
    {
        return held ? "held" : "refused: SetThreadExecutionState failed";
    }

private:
    const SetExecutionState call;
    const bool held;
};

}  // namespace

std::unique_ptr<KeepAwake> holdExecutionState(SetExecutionState call)
{
    // The previous state, 0 on failure.
    const bool held = call(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    if (!held)
        printDebugLine("Keeping the system awake: SetThreadExecutionState failed");
    return std::make_unique<ExecutionStateAwake>(call, held);
}

}  // namespace platform
