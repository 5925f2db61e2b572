// The update window and its boxes under a real X11 window manager (run by
// window_manager_test.sh): each frame, as the window manager reports it, is centred on the
// screen (the window) or on the window's frame (the boxes). Prints what it measured.
#include "app/updater_dlg.h"
#include "help/about_dlg.h"
#include "support/poller.h"
#include "support/simulated_output.h"
#include "support/watchdog.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

using namespace std::chrono_literals;

namespace {

xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Asks the server for the atom and waits for the reply. The 0 passed as only_if_exists makes the
// server create an unknown name, so XCB_ATOM_NONE comes back only when the request itself fails.
// xcb replies are allocated with malloc, so the caller frees them.
xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(),
        xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The frame the window manager drew around a window, from the server: the window's place on
// the root and the extents the window manager gave it. None until it has given them.
std::optional<QRect> WindowManagerFrame(const QWidget& widget)
{
    xcb_connection_t* connection = Connection();
    const auto window = static_cast<xcb_window_t>(widget.winId());
    xcb_get_property_reply_t* extents =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, Atom("_NET_FRAME_EXTENTS"),
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr);
    // The geometry supplies the size and the root. Its x and y are relative to the parent, which
    // may be the window manager's frame, so the position is translated to root coordinates below.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    std::optional<QRect> frame;
    // An unset property still yields a reply, but with format 0 and no values, so a non-null
    // pointer is not enough before four edges are read.
    if (extents != nullptr && geometry != nullptr && extents->format == 32 &&
        extents->value_len == 4) {
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0),
            nullptr);
        if (origin != nullptr) {
            // left, right, top, bottom
            const auto* edge = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
            // With the client at (110, 130), sized 400 by 300, and extents 10, 10, 30, 10, the
            // frame is at (100, 100), sized 420 by 340.
            frame = QRect(origin->dst_x - int(edge[0]), origin->dst_y - int(edge[2]),
                          geometry->width + int(edge[0] + edge[1]),
                          geometry->height + int(edge[2] + edge[3]));
        }
        std::free(origin);
    }
    std::free(extents);
    std::free(geometry);
    return frame;
}

// Follows a window's frame until it is centred on `target` or, once framed, for two seconds,
// and gives how far its centre is from the target's then. Call it on every poll.
class CentreWatch {
public:
    // Keeps a reference to the widget, which must outlive the polling. The target is a function,
    // called afresh on each poll, so a target that moves is followed.
    CentreWatch(const QWidget& watched, std::function<QRect()> centredOn)
        : window(watched), target(std::move(centredOn))
    {
    }

    // True once the measurement is done.
    bool Poll()
    {
        const std::optional<QRect> frame = WindowManagerFrame(window);
        if (!frame)
            return false;
        // The two seconds run from the first poll that finds a frame, and later polls do not
        // restart them.
        if (!framed.isValid())
            framed.start();
        offset = frame->center() - target().center();
        return offset.manhattanLength() == 0 || framed.hasExpired(2000);
    }

    // Stays (0, 0) until a frame is seen, which looks the same as perfectly centred, so callers
    // must check that a frame was found before trusting it.
    QPoint offset;

private:
    const QWidget& window;
    std::function<QRect()> target;
    QElapsedTimer framed;
};

void Report(const char* what, QPoint offset)
{
    std::printf("measured: %s centre off by (%d, %d)\n", what, offset.x(), offset.y());
    std::fflush(stdout);
    // Allows one pixel on one axis, for halves lost in integer centres: (1, 0) passes, while (1,
    // 1) has length 2 and fails.
    EXPECT_LE(offset.manhattanLength(), 1) << what << ": " << offset.x() << "," << offset.y();
}

class WindowManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QRect WindowFrame() const { return WindowManagerFrame(window).value_or(QRect()); }

    // Declared before the window, which is built on it, so it is constructed first and destroyed
    // last.
    midi::SimulatedOutputService outputs{{{"Port 1"}}};
    UpdaterDlg window{outputs, QString()};
};

TEST_F(WindowManagerTest, WindowsFrameIsCentredOnTheScreen)
{
    const Watchdog watchdog(20s, "the window's frame");
    CentreWatch watch(window, [&] { return window.screen()->availableGeometry(); });
    QElapsedTimer waited;
    waited.start();
    while (!watch.Poll() && !waited.hasExpired(10000))
        QTest::qWait(10);
    // After a timeout with no frame, the offset would still be zero and pass, so this stops the
    // test first.
    ASSERT_TRUE(WindowManagerFrame(window).has_value()) << "no _NET_FRAME_EXTENTS";
    Report("window's frame against the screen's", watch.offset);
}

// Follows a box from when it opens, and closes it with `end` once measured.
void MeasureBox(const QWidget& over, std::function<QRect()> windowFrame, const char* what,
                const std::function<bool(QWidget&)>& isTheBox,
                const std::function<void(QWidget&)>& end)
{
    // Empty until the box is open, because the watch needs a widget to refer to.
    std::optional<CentreWatch> watch;
    bool measured = false;
    Poller user([&] {
        // While a menu is up there is no box to measure yet, so the entry is clicked and the rest
        // is left to a later poll.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* entry : menu->actions()) {
                if (entry->text() == "&About Ravelin...")
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(entry).center());
            }
            return;
        }
        QWidget* box = QApplication::activeModalWidget();
        // The window itself and other modal widgets are passed over, and once measured, a box that
        // is still closing is not reported twice.
        if (box == nullptr || box == &over || !box->isVisible() || !isTheBox(*box) || measured)
            return;
        if (!watch)
            watch.emplace(*box, windowFrame);
        if (watch->Poll()) {
            // Set before the box is ended, since closing may destroy the widget that the watch
            // refers to, and it must not be polled again.
            measured = true;
            Report(what, watch->offset);
            end(*box);
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (!measured && !waited.hasExpired(10000))
        QTest::qWait(10);
    EXPECT_TRUE(measured) << what << " was not seen framed";
}

TEST_F(WindowManagerTest, AboutAndCompletionBoxesAreCentredOnTheWindowsFrame)
{
    const Watchdog watchdog(40s, "the boxes' frames");
    // The window's own frame first settles.
    CentreWatch settled(window, [&] { return window.screen()->availableGeometry(); });
    QElapsedTimer waited;
    waited.start();
    // Only the waiting matters here; the offset is not checked, as the other test does that.
    while (!settled.Poll() && !waited.hasExpired(10000))
        QTest::qWait(10);

    // Queued rather than sent at once, so that MeasureBox is already polling if the menu or box it
    // opens blocks in its own event loop.
    QTimer::singleShot(0, &window, [&] {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(20, 20),
                                  window.mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(&window, &request);
    });
    MeasureBox(
        window, [&] { return WindowFrame(); }, "About box's frame against the window's",
        [](QWidget& box) { return dynamic_cast<AboutDlg*>(&box) != nullptr; },
        [](QWidget& box) { box.findChild<QPushButton*>("okButton")->click(); });

    window.findChild<QComboBox*>("portList")->setCurrentIndex(0);
    QTimer::singleShot(0, &window,
                       [&] { window.findChild<QPushButton*>("updateButton")->click(); });
    MeasureBox(
        window, [&] { return WindowFrame(); }, "completion box's frame against the window's",
        [](QWidget& box) {
            // A message box with another title is ignored, so it ends in the timeout failure
            // instead of being measured by mistake.
            auto* message = qobject_cast<QMessageBox*>(&box);
            return message != nullptr && message->windowTitle() == "Transmission complete...";
        },
        [](QWidget& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click(); });
}

}  // namespace
