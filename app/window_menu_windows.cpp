/*
 * Adds About to the window's system menu and picks its command out of the native messages.
 * Choosing the entry makes Windows send WM_SYSCOMMAND with IDM_ABOUT, which TakeNativeEvent passes
 * to the callback.
 */
#include "app/window_menu.h"

#include <QString>
#include <QWidget>

#include <utility>

#include <windows.h>

namespace {

// The window's real system menu: the system shows it and carries out its standard commands.
class SystemWindowMenu final : public WindowMenu {
public:
    SystemWindowMenu(QWidget& owner, std::function<void(unsigned)> onChosen)
        : window(owner), chosen(std::move(onChosen))
    {
    }

    void AddAbout(const QString& text) override
    {
        // FALSE asks for the window's own copy of the menu, which can be changed; TRUE would reset
        // it to the default.
        if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
            menu != nullptr && !text.isEmpty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, IDM_ABOUT, reinterpret_cast<const wchar_t*>(text.utf16()));
        }
    }

    bool TakeContextMenu(const QContextMenuEvent&) override { return false; }

    bool TakeNativeEvent(const QByteArray& eventType, void* message, qintptr* result) override
    {
        // The system uses the low four bits of wParam itself, so the test masks them off: 0x13
        // still matches 0x10.
        const auto* msg = static_cast<const MSG*>(message);
        // Our own command; the standard ones are the system's.
        if (eventType != "windows_generic_MSG" || msg->message != WM_SYSCOMMAND ||
            (msg->wParam & 0xFFF0) != IDM_ABOUT)
            return false;
        // The command goes out unmasked, so the receiver has to mask it too.
        chosen(static_cast<unsigned>(msg->wParam));
        *result = 0;
        return true;
    }

private:
    QWidget& window;
    const std::function<void(unsigned)> chosen;
};

}  // namespace

std::unique_ptr<WindowMenu> windowMenu(QWidget& window, std::function<void(unsigned)> chosen)
{
    return std::make_unique<SystemWindowMenu>(window, std::move(chosen));
}
