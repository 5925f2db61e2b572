#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

class QContextMenuEvent;
class QString;
class QWidget;

// Window-menu commands: the About entry, and the standard Close.
inline constexpr unsigned IDM_ABOUT = 0x10;
inline constexpr unsigned SC_CLOSE = 0xF060;

// A window's menu of window commands, with a separator and the About entry at its end. On
// Windows it is the window's real system menu, behind the title bar's icon and Alt+Space; where
// the window manager owns that menu, the window's context menu stands in for it.
class WindowMenu {
public:
    virtual ~WindowMenu() = default;
    // Without a text there is no entry and no separator.
    virtual void AddAbout(const QString& text) = 0;
    // The window's context-menu and native events come here first: true when the menu took one.
    virtual bool TakeContextMenu(const QContextMenuEvent& event) = 0;
    virtual bool TakeNativeEvent(const QByteArray& eventType, void* message, qintptr* result) = 0;
};

// The menu of `window`; `chosen` carries out the command of an entry the user picks.
[[nodiscard]] std::unique_ptr<WindowMenu> windowMenu(QWidget& window,
                                                     std::function<void(unsigned command)> chosen);
