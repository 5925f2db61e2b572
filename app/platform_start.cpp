#include "app/platform_start.h"

#include "platform/debug_output.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

// A message handler is a plain function, so what it needs lives here; Qt may call it from
// any thread.
std::mutex mutex;
QtMessageHandler passOn = nullptr;
bool starting = false;
bool listSetHere = false;
std::function<std::string()> failureLine;
std::vector<HeldMessage> held;
std::unique_ptr<XServerCheck> x11Check;

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    std::unique_lock lock(mutex);
    if (starting) {
        // Qt's only way out when no platform starts is qFatal, which aborts after this.
        if (type == QtFatalMsg) {
            // What Qt said stays out of the user's way unless asked for.
            if (platform::debugOutputWanted()) {
                for (const HeldMessage& message : held)
                    std::fprintf(stderr, "%s\n", qPrintable(message.text));
                std::fprintf(stderr, "%s\n", qPrintable(text));
            }
            std::fprintf(stderr, "%s\n", failureLine().c_str());
            std::_Exit(1);
        }
        held.push_back({type, context.category, text});
        return;
    }
    lock.unlock();
    passOn(type, context, text);
}

}  // namespace

void BeginPlatformStart(WindowPlatforms platforms)
{
    x11Check = std::move(platforms.x11Check);
    {
        const std::lock_guard lock(mutex);
        starting = true;
        failureLine = std::move(platforms.failure);
    }
    passOn = qInstallMessageHandler(Handle);
    // Without a named session bus, the D-Bus library would start one for Qt's accessibility
    // and theme, which outlives the program; an address of no transport fails at once instead.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    listSetHere = !platforms.fromUser;
    if (listSetHere)
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platforms.list));
}

void EndPlatformStart()
{
    x11Check.reset();
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(mutex);
        starting = false;
        messages.swap(held);
    }
    // The programs the window starts (the page's viewer) choose their own platform.
    if (listSetHere)
        qunsetenv("QT_QPA_PLATFORM");
    for (const HeldMessage& message : messages) {
        if (message.category == "qt.qpa.plugin")
            continue;
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        passOn(message.type, context, message.text);
    }
}
