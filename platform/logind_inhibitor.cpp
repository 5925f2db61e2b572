#include "platform/logind_inhibitor.h"

#include "platform/debug_output.h"
#include "platform/file_descriptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

#include <string>

namespace platform {
namespace {

// The call runs at Update on the window's thread: a logind that does not answer may hold
// the window this long, not D-Bus's default 25 s.
constexpr int callTimeoutMs = 2000;

class LogindInhibitor final : public KeepAwake {
public:
    explicit LogindInhibitor(FileDescriptor held) : lock(std::move(held)) {}

private:
    FileDescriptor lock;
};

void printFailure(const char* what, const QString& why)
{
    const std::string line =
        std::string("Keeping the system awake: ") + what + ": " + why.toLocal8Bit().toStdString();
    printDebugLine(line.c_str());
}

}  // namespace

std::unique_ptr<KeepAwake> takeLogindInhibitor()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        printFailure("no system bus", bus.lastError().message());
        return nullptr;
    }
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "Inhibit");
    inhibit << QString("sleep:idle") << QString("Tessaro updater")
            << QString("A Tessaro unit is being updated") << QString("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        bus.call(inhibit, QDBus::Block, callTimeoutMs);
    if (!reply.isValid()) {
        printFailure("no lock from logind", reply.error().message());
        return nullptr;
    }
    // Our own copy, closed on exec: a browser that the Instructions button starts must not
    // inherit the lock and keep it after the transfer.
    FileDescriptor lock(fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
    if (!lock.isOpen()) {
        printFailure("no lock from logind", "the descriptor could not be kept");
        return nullptr;
    }
    return std::make_unique<LogindInhibitor>(std::move(lock));
}

}  // namespace platform
