// The update window when its built-in image cannot be sent. Built twice: with no image
// resource at all, and with an image too short to send.
#include "app/updater_dlg.h"
#include "support/message_box_answerer.h"
#include "support/simulated_output.h"
#include "support/watchdog.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(UpdaterDlgImage, UnusableImageIsReportedAndUpdateStaysUsable)
{
    Watchdog watchdog{30s, "unusable image test"};
    midi::SimulatedOutputService midi({{"Port A"}});
    UpdaterDlg window(midi, QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* update = window.findChild<QPushButton*>(QStringLiteral("updateButton"));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        MessageBoxAnswerer boxes(
            {{QMessageBox::NoIcon, QStringLiteral("Failed to load application image."),
              QStringLiteral("Internal error"), QMessageBox::Ok, QMessageBox::Ok}});
        update->click();
        ASSERT_TRUE(boxes.finished());
        EXPECT_EQ(midi.opens(), 0u);
        EXPECT_TRUE(update->isEnabled());
        EXPECT_EQ(update->text(), QStringLiteral("&Update"));
    }
}

}  // namespace
