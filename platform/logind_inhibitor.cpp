#include "platform/logind_inhibitor.h"

#include "platform/debug_output.h"
#include "platform/file_descriptor.h"
#include "platform/system_bus_call.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {
namespace {

// What the asking thread and the lock's owner share; the last of the two to go frees it, and
// so closes a lock that came after the owner had gone.
struct Request {
    std::mutex mutex;
    std::optional<FileDescriptor> lock;
    std::string state = "asked, no answer yet";
};

// What the history says of an answer.
std::string Describe(const BusAnswer& answer)
{
    switch (answer.kind) {
    case BusAnswer::Kind::descriptor:
        return "held";
    case BusAnswer::Kind::error: {
        const bool absent = answer.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                            answer.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner";
        const std::string why = answer.text.empty() ? answer.errorName : answer.text;
        return (absent ? "no logind: " : "refused: ") + why;
    }
    case BusAnswer::Kind::noBus:
        return "no system bus: " + answer.text;
    case BusAnswer::Kind::noAnswer:
        break;
    }
    return "no answer from logind in " + std::to_string(logindAnswerTime.count()) + " s";
}

void Ask(const std::shared_ptr<Request>& request)
{
    BusAnswer answer = CallForDescriptor(
        {0,
         "org.freedesktop.login1",
         "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager",
         "Inhibit",
         {"sleep:idle", "Tessaro updater", "A Tessaro unit is being updated", "block"}},
        std::chrono::steady_clock::now() + logindAnswerTime);
    const std::string state = Describe(answer);
    if (answer.kind != BusAnswer::Kind::descriptor)
        printDebugLine(("Keeping the system awake: " + state).c_str());
    const std::lock_guard<std::mutex> guard(request->mutex);
    request->state = state;
    if (answer.kind == BusAnswer::Kind::descriptor)
        request->lock.emplace(std::move(answer.descriptor));
}

class LogindInhibitor final : public KeepAwake {
public:
    LogindInhibitor() : request(std::make_shared<Request>())
    {
        // Detached, as the process must be able to end while a mute bus holds the thread; it
        // waits no longer than logindAnswerTime.
        std::thread([shared = request] { Ask(shared); }).detach();
    }
    ~LogindInhibitor() override
    {
        const std::lock_guard<std::mutex> guard(request->mutex);
        request->lock.reset();
    }
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    std::string State() const override
    {
        const std::lock_guard<std::mutex> guard(request->mutex);
        return request->state;
    }

private:
    const std::shared_ptr<Request> request;
};

}  // namespace

std::unique_ptr<KeepAwake> takeLogindInhibitor()
{
    return std::make_unique<LogindInhibitor>();
}

}  // namespace platform
