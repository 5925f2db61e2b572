#include "app/updater_dlg.h"
#include "platform/midi/simulated_output.h"
#include "support/message_box_answerer.h"
#include "support/opened_pages.h"
#include "support/watchdog.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Resource(const char* path)
{
    return ReadFile(QString::fromUtf8(path));
}

void PressInstructions(UpdaterDlg& window)
{
    window.findChild<QPushButton*>(QStringLiteral("instructionsButton1003"))->click();
}

class ShowInstructions : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Asks for the instructions from a window whose help file is `helpFile`, answers the
    // failure box, and checks that the page was not opened before the box had been closed.
    void PressInstructionsAndExpectFailure(const char* helpFile)
    {
        UpdaterDlg window(outputs, Path(helpFile));
        window.show();
        std::size_t openedWhileBoxOpen = 0;
        MessageBoxAnswerer user({{QMessageBox::Critical, "Failed to create HTML file.",
                                  "Instructions...", QMessageBox::Ok, QMessageBox::Ok,
                                  [&] { openedWhileBoxOpen = opened.urls.size(); }}});
        PressInstructions(window);
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(openedWhileBoxOpen, 0u);
    }

    Watchdog watchdog{20s, "show instructions test"};
    QTemporaryDir dir;
    OpenedPages opened;
    midi::SimulatedOutputService outputs{{{"Port 1"}}};
};

TEST_F(ShowInstructions, WritesBothFilesBesideTheProgramAndOpensThePageEachTime)
{
    UpdaterDlg window(outputs, Path("tessaro-updater.HLP"));
    window.show();
    const QUrl page = QUrl::fromLocalFile(Path("tessaro-updater.htm"));
    MessageBoxAnswerer noBoxes({});
    PressInstructions(window);
    EXPECT_EQ(ReadFile(Path("tessaro-updater.htm")), Resource(":/23/131"));
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
    EXPECT_EQ(opened.urls, std::vector<QUrl>{page});

    QFile::remove(Path("tessaro-updater.htm"));
    QFile::remove(Path("brenwick_logo.gif"));
    PressInstructions(window);
    EXPECT_EQ(ReadFile(Path("tessaro-updater.htm")), Resource(":/23/131"));
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
    EXPECT_EQ(opened.urls, std::vector<QUrl>(2, page));
}

TEST_F(ShowInstructions, PageThatCannotBeWrittenGivesTheBoxThenStillOpensIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tessaro-updater.htm")));
    PressInstructionsAndExpectFailure("tessaro-updater.HLP");
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl::fromLocalFile(Path("tessaro-updater.htm"))});
    // The logo came first and stays.
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
}

TEST_F(ShowInstructions, DirectoryThatCannotBeWrittenGivesTheBoxThenStillOpensThePage)
{
    // A directory nobody can write into, root included: one that is a plain file.
    QFile blocker(Path("tools"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PressInstructionsAndExpectFailure("tools/tessaro-updater.HLP");
    EXPECT_EQ(opened.urls,
              std::vector<QUrl>{QUrl::fromLocalFile(Path("tools/tessaro-updater.htm"))});
}

TEST_F(ShowInstructions, HelpPathTooLongForAPagePathGivesTheBoxAndOpensNothing)
{
    const std::string name(300, 'u');
    PressInstructionsAndExpectFailure((name + ".HLP").c_str());
    EXPECT_TRUE(opened.urls.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
