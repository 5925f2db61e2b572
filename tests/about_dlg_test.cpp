/*
 * Checks the About box on its own and as opened from the updater window. The first tests build an
 * AboutDlg directly and look at its labels and button by object name, at its geometry and at its
 * result code. The last one, which differs between Windows and other systems, goes through the
 * window's menu. There the call that asks for the box does not return until the box has ended, so
 * a Poller set up beforehand has to play the user meanwhile.
 */
#include "app/updater_dlg.h"
#include "help/about_dlg.h"
#include "resources/dialog_units.h"
#include "support/poller.h"
#include "support/simulated_output.h"
#include "support/watchdog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace std::chrono_literals;

namespace {

// findChild gives null when no label has that object name, so the first test asserts each label
// before it reads from it.
QLabel* Label(const AboutDlg& box, const char* name)
{
    return box.findChild<QLabel*>(QString::fromUtf8(name));
}

TEST(AboutDlg, ShowsTheProgramsVersionTheNoticeAndTheIcon)
{
    AboutDlg box;
    EXPECT_EQ(box.windowTitle(), "About Korbinel");
    ASSERT_NE(Label(box, "versionText"), nullptr);
    EXPECT_EQ(Label(box, "versionText")->text(), "RavelinTessaro Version 1.2");
    ASSERT_NE(Label(box, "noticeText"), nullptr);
    EXPECT_TRUE(Label(box, "noticeText")->text().contains("Brenwick"));
    ASSERT_NE(Label(box, "icon"), nullptr);
    EXPECT_EQ(Label(box, "icon")->pixmap().size(), QSize(32, 32));

    // Qt's notice, with where its licence texts are, which must be there to be read.
    ASSERT_NE(Label(box, "qtNoticeText"), nullptr);
    const QString qtNotice = Label(box, "qtNoticeText")->text();
    // qVersion() is the version of the Qt library loaded at run time, so a notice naming the
    // version compiled against fails here when the two differ.
    EXPECT_TRUE(qtNotice.contains(QStringLiteral("Qt %1").arg(qVersion())))
        << qtNotice.toStdString();
    EXPECT_TRUE(qtNotice.contains("The Qt Company")) << qtNotice.toStdString();
    EXPECT_TRUE(qtNotice.contains("LGPL version 3")) << qtNotice.toStdString();
#ifdef _WIN32
    const QString texts =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/licenses");
#else
    const QString texts = "/usr/share/doc/libqt6core6/copyright";
    EXPECT_TRUE(QFileInfo(texts).isFile());
#endif
    // The path must be the very end of the notice: even a full stop after it fails the check.
    EXPECT_TRUE(qtNotice.endsWith(texts)) << qtNotice.toStdString();

    auto* ok = box.findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
}

TEST(AboutDlg, KeepsTheTemplatesProportionsAtAnyFontSize)
{
    const QFont original = QApplication::font();
    for (const int points : {8, 12, 20}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // Built after setFont, and anew for each size, because the box has to lay itself out with
        // the font in force when it is made.
        AboutDlg box;
        // Taller only where Qt's notice needs more lines, as a long program folder does.
        const QSize templateSize = DialogUnitsToPixels(QRect(0, 0, 235, 79), font).size();
        EXPECT_EQ(box.width(), templateSize.width());
        EXPECT_GE(box.height(), templateSize.height());
        EXPECT_EQ(box.minimumSize(), box.maximumSize());
        // With base units of 8 by 16 pixels, for example, the button belongs at x (178 * 8 + 2) /
        // 4 = 356 and y (7 * 16 + 4) / 8 = 14, and is 100 by 28 pixels large.
        EXPECT_EQ(box.findChild<QPushButton*>("okButton")->geometry(),
                  DialogUnitsToPixels(QRect(178, 7, 50, 14), font));
        // The texts are not cut off.
        for (const char* name : {"versionText", "noticeText"}) {
            const QLabel* label = Label(box, name);
            EXPECT_LE(label->sizeHint().width(), label->width()) << name;
        }
        // Qt's notice wraps within its lines, and they stay inside the box.
        const QLabel* qtNotice = Label(box, "qtNoticeText");
        EXPECT_LE(qtNotice->heightForWidth(qtNotice->width()), qtNotice->height());
        EXPECT_TRUE(box.rect().contains(qtNotice->geometry()));
    }
    // The font belongs to the whole application, so later tests would measure with 20 points
    // without this. The checks above are EXPECTs, which let the loop run on to here after a
    // failure.
    QApplication::setFont(original);
}

TEST(AboutDlg, OpensCentredOverItsParent)
{
    QWidget parent;
    parent.setGeometry(100, 80, 600, 400);
    parent.show();
    AboutDlg box(&parent);
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint offset = box.geometry().center() - parent.geometry().center();
    // A length of 2 allows one pixel each way, since center() rounds to a whole pixel when a side
    // has an even length.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST(AboutDlg, EndsWithOkEscapeOrTheCloseBox)
{
    // Uses a new box for each way of ending it. open() returns at once, unlike exec(), so the
    // ending can be applied from here and the result read while the box still exists.
    const auto endWith = [](auto&& end) {
        AboutDlg box;
        box.open();
        EXPECT_TRUE(box.isVisible());
        end(box);
        EXPECT_FALSE(box.isVisible());
        return box.result();
    };
    EXPECT_EQ(endWith([](AboutDlg& box) { box.findChild<QPushButton*>("okButton")->click(); }),
              QDialog::Accepted);
    EXPECT_EQ(endWith([](AboutDlg& box) { QTest::keyClick(&box, Qt::Key_Escape); }),
              QDialog::Rejected);
    EXPECT_EQ(endWith([](AboutDlg& box) { box.close(); }), QDialog::Rejected);
}

#ifndef _WIN32
// The window menu that stands in for the system menu the window manager owns.
TEST(AboutFromTheWindow, OpensFromTheMenuEntryOverTheWindowAndEndsWithOkOrEscape)
{
    const Watchdog watchdog(20s, "About box over the window");
    midi::SimulatedOutputService outputs({{"Port 1"}});
    UpdaterDlg window(outputs, QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::function<void(AboutDlg&)> endings[] = {
        [](AboutDlg& box) { box.findChild<QPushButton*>("okButton")->click(); },
        [](AboutDlg& box) { QTest::keyClick(&box, Qt::Key_Escape); },
    };
    for (const auto& end : endings) {
        bool seen = false;
        // Plays the user in two stages: while a popup menu is open it clicks the entry, and once
        // the box is the active modal widget it checks and ends it. `seen` is set before the
        // ending, so a further call cannot check or end the same box twice.
        Poller user([&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* entry : menu->actions()) {
                    if (entry->text() == "&About Ravelin...")
                        QTest::mouseClick(menu, Qt::LeftButton, {},
                                          menu->actionGeometry(entry).center());
                }
            } else if (auto* box = dynamic_cast<AboutDlg*>(QApplication::activeModalWidget());
                       box != nullptr && box->isVisible() && !seen) {
                seen = true;
                EXPECT_EQ(box->parentWidget(), &window);
                EXPECT_EQ(box->windowTitle(), "About Korbinel");
                EXPECT_EQ(Label(*box, "versionText")->text(), "RavelinTessaro Version 1.2");
                end(*box);
            }
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20),
                                  window.mapToGlobal(QPoint(20, 20)));
        // sendEvent delivers the request directly and returns after the handler has, so menu and
        // box must both have come and gone by the checks below.
        QApplication::sendEvent(&window, &request);
        EXPECT_TRUE(seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Ending the box must leave the window open, also when Escape was the key.
        EXPECT_TRUE(window.isVisible());
    }
}

#else
// Windows' own system menu, behind the title bar's icon and Alt+Space: a separator and the
// entry below the standard ones, and any command of its group opens the box.
TEST(AboutFromTheWindow, SystemMenuEntryOpensTheBox)
{
    const Watchdog watchdog(20s, "About box from the system menu");
    midi::SimulatedOutputService outputs({{"Port 1"}});
    UpdaterDlg window(outputs, QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    // FALSE asks for this window's own copy of the system menu, the one that can carry added
    // entries; TRUE would reset it to the standard menu.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    // Room for at least one standard entry above the separator and the added entry, which are
    // looked up from the end of the menu.
    ASSERT_GE(count, 3);
    EXPECT_NE(GetMenuItemID(menu, 0), IDM_ABOUT);
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, count - 2, TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), IDM_ABOUT);
    wchar_t text[64] = {};
    GetMenuStringW(menu, count - 1, text, 64, MF_BYPOSITION);
    EXPECT_EQ(QString::fromWCharArray(text), "&About Ravelin...");

    // Windows uses the four low bits of a WM_SYSCOMMAND's command itself, so the window has to
    // mask them off before comparing. The second value sets all four and must open the box just
    // the same.
    for (const WPARAM command : {WPARAM{IDM_ABOUT}, WPARAM{IDM_ABOUT | 0xF}}) {
        bool seen = false;
        Poller user([&] {
            if (auto* box = dynamic_cast<AboutDlg*>(QApplication::activeModalWidget());
                box != nullptr && box->isVisible() && !seen) {
                seen = true;
                EXPECT_EQ(box->parentWidget(), &window);
                box->findChild<QPushButton*>("okButton")->click();
            }
        });
        // As Windows sends the chosen entry: the box runs, and ends, inside this call.
        EXPECT_EQ(SendMessageW(hwnd, WM_SYSCOMMAND, command, 0), 0);
        EXPECT_TRUE(seen) << command;
        EXPECT_TRUE(window.isVisible());
    }
}
#endif

}  // namespace
