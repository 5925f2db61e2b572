/*
 * Builds a pop-up menu with Close and an optional About entry, opened by a context-menu event or
 * Shift+F10. Both ways meet in Show, which hands the command stored in the picked action to the
 * callback.
 */
#include "app/window_menu.h"

#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QString>
#include <QWidget>

#include <utility>

namespace {

// Stands in for the system menu, which the window manager owns here.
class ContextWindowMenu final : public WindowMenu {
public:
    // The shortcut belongs to the window but its handler uses this object, so the menu must
    // outlive the window's key handling.
    ContextWindowMenu(QWidget& window, std::function<void(unsigned)> onChosen)
        : chosen(std::move(onChosen))
    {
        // The text after the tab is shown as a shortcut but binds no key.
        menu.addAction(QStringLiteral("&Close\tAlt+F4"))->setData(SC_CLOSE);
        // The keyboard's way to the window menu; the Menu key arrives as a context-menu event.
        QObject::connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &window),
                         &QShortcut::activated, &window,
                         [this, &window] { Show(window.mapToGlobal(QPoint(0, 0))); });
    }

    void AddAbout(const QString& text) override
    {
        if (text.isEmpty())
            return;
        menu.addSeparator();
        menu.addAction(text)->setData(IDM_ABOUT);
    }

    bool TakeContextMenu(const QContextMenuEvent& event) override
    {
        Show(event.globalPos());
        return true;
    }

    bool TakeNativeEvent(const QByteArray&, void*, qintptr*) override { return false; }

private:
    void Show(const QPoint& globalPos)
    {
        // exec blocks until the menu closes and returns null when it is dismissed, so no command
        // is sent then.
        if (const QAction* picked = menu.exec(globalPos); picked != nullptr)
            chosen(picked->data().toUInt());
    }

    const std::function<void(unsigned)> chosen;
    QMenu menu;
};

}  // namespace

std::unique_ptr<WindowMenu> windowMenu(QWidget& window, std::function<void(unsigned)> chosen)
{
    return std::make_unique<ContextWindowMenu>(window, std::move(chosen));
}
