// The update window driven for real: the simulated MIDI port on the real clock, real timers,
// and message boxes answered the way a user answers them.
#include "app/help_file_path.h"
#include "app/updater_dlg.h"
#include "help/about_dlg.h"
#include "resources/load_resource_copy.h"
#include "support/message_box_answerer.h"
#include "support/opened_pages.h"
#include "support/poller.h"
#include "support/scoped_environment.h"
#include "support/simulated_output.h"
#include "support/watchdog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using Faults = midi::SimulatedOutputService::Faults;

using namespace std::chrono_literals;
using midi::SimulatedOutputService;
using midi::Technology;
using Device = SimulatedOutputService::Device;

// The text is held whole, line breaks included, so a box that shows just part of it does not count
// as the completion box.
const QString completeText =
    QStringLiteral("Update Complete!\n\nThe Tessaro display should soon change from\n"
                   "the download progress screen to the Firmware menu.\n"
                   "If this does not occur within 1 minute, retry the update.\n");

// With the defaults the box is simply acknowledged. A test passes `whileOpen` to look at the
// window while the box is up, and `holdFor` to keep the box open long enough for queued events to
// be handled underneath it.
ExpectedBox CompletionBox(std::function<void()> whileOpen = {},
                          std::chrono::milliseconds holdFor = 0ms)
{
    return {QMessageBox::Information,
            completeText,
            QStringLiteral("Transmission complete..."),
            QMessageBox::Ok,
            QMessageBox::Ok,
            std::move(whileOpen),
            holdFor};
}

// Same shape as CompletionBox but with the critical icon and the device error title. The text
// alone tells one failure from another, so callers pass it.
ExpectedBox DeviceErrorBox(const char* text, std::function<void()> whileOpen = {})
{
    return {QMessageBox::Critical, QString::fromUtf8(text), QStringLiteral("MIDI Device Error"),
            QMessageBox::Ok,       QMessageBox::Ok,         std::move(whileOpen)};
}

// These four questions are shared by the tests below. The second argument is the answer to give,
// so one question text yields both the path that stops the transfer and the path that lets it go
// on.
const ExpectedBox cancelYes =
    LoadQuestion(QStringLiteral("Do you really want to cancel?"), QMessageBox::Yes);
const ExpectedBox cancelNo =
    LoadQuestion(QStringLiteral("Do you really want to cancel?"), QMessageBox::No);
const ExpectedBox exitYes =
    LoadQuestion(QStringLiteral("Do you really want to exit?"), QMessageBox::Yes);
const ExpectedBox exitNo =
    LoadQuestion(QStringLiteral("Do you really want to exit?"), QMessageBox::No);

// Reads the same resource the window sends, so the tests compare against the real image and need
// no copy of its bytes.
std::vector<std::uint8_t> BuiltInImage()
{
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(resourceApplicationImage, length, resourceTypeRawData);
    // A null copy makes both ends of the range equal, giving an empty vector. The tests then fail
    // on a size or content mismatch and not on a null read.
    std::vector<std::uint8_t> image(copy, copy + (copy != nullptr ? length : 0));
    // The copy belongs to the caller and is released with `free`, so it must not be given to
    // `delete`.
    std::free(copy);
    return image;
}

// Runs the event loop while it waits, so the window's timers, notices and boxes keep working. It
// returns as soon as the condition holds, or false after ten seconds, well inside the fixture's 60
// s watchdog.
bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 10'000);
}

// Owns one simulated port service and one window that uses it. Tests act on the window through its
// controls and judge the result from the port's records and from what the controls show.
class UpdaterDlgTest : public testing::Test {
protected:
    // The default argument lets the test framework build the fixture with no parameters, and gives
    // the window two hardware ports. The first one is selected at start, which is why the history
    // tests expect "Port A".
    explicit UpdaterDlgTest(std::vector<Device> devices = {{"Port A"}, {"Port B"}})
        : midi(std::move(devices))
    {
    }

    // The window is built here and not in the constructor because a fatal assertion needs a void
    // function to return from. It stays hidden, so a test can still set faults or connect to
    // signals before Show.
    void SetUp() override
    {
        ASSERT_TRUE(helpDir.isValid());
        dlg = std::make_unique<UpdaterDlg>(midi, helpDir.filePath(QStringLiteral("updater.HLP")));
    }

    // Looks a control up by type and object name. A wrong name or type gives null, and the callers
    // use the result without a check, so renaming a control in the window means changing the names
    // here.
    template <typename Control>
    Control* Find(const char* name) const
    {
        return dlg->findChild<Control*>(QLatin1String(name));
    }
    QPushButton* UpdateButton() const { return Find<QPushButton>("updateButton"); }
    QPushButton* ExitButton() const { return Find<QPushButton>("exitButton"); }
    QProgressBar* Progress() const { return Find<QProgressBar>("progress"); }
    QComboBox* PortList() const { return Find<QComboBox>("portList"); }

    // Waits until the window is really on screen, because clicks sent through its window handle
    // and modal boxes above it need that. A fatal assertion here leaves just this helper; the
    // failure is recorded and the calling test carries on.
    void Show()
    {
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    // Needed before tests that check the focus or send keys, since a window that is shown need not
    // be the active one yet. Call Show first.
    void Activate()
    {
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    // Update pressed while no transfer runs; the first chunk is on its way when it returns.
    void StartTransfer()
    {
        // The click runs the start synchronously: by the time it returns the label has changed and
        // the port is open. A start that is meant to fail must therefore click the button
        // directly, as this helper would report it as an error.
        UpdateButton()->click();
        ASSERT_EQ(UpdateButton()->text(), QStringLiteral("Cancel"));
        ASSERT_TRUE(midi.portOpen());
    }

    // Runs the window modally, as the program does, with `whileRunning` called from inside.
    int RunModal(std::function<void()> whileRunning)
    {
        // A zero timer fires once the event loop is running, so the callback is sure to find the
        // window inside `exec`. With the window as context, the callback is dropped if the window
        // is destroyed first.
        QTimer::singleShot(0, dlg.get(), std::move(whileRunning));
        // Blocks until the window is finished, so the callback has to end it by some route. If it
        // does not, the watchdog is what stops the test.
        return dlg->exec();
    }

    // The window's wake-up timer is the only one it arms.
    qsizetype ArmedTimers() const { return dlg->findChild<TickTimer*>()->isActive() ? 1 : 0; }

    // Lets the window do all it has been asked to: every posted notice handled, and an armed
    // wake-up expired and handled, until neither is left. Nothing can move it after that but
    // the port's own reports.
    void Settle()
    {
        // Handling a notice can arm the timer again, and an expired timer can post another notice,
        // so one pass is not enough. The loop ends when a pass leaves no timer armed.
        do {
            ASSERT_TRUE(WaitFor([&] { return ArmedTimers() == 0; }));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        } while (ArmedTimers() != 0);
    }

    // Drops whatever else the port records with each byte and keeps the values, so that the result
    // compares directly with BuiltInImage.
    std::vector<std::uint8_t> Received() const
    {
        std::vector<std::uint8_t> bytes;
        for (const auto& byte : midi.received())
            bytes.push_back(byte.value);
        return bytes;
    }

    // Declared first, so it is built before the other members and destroyed after them. Its 60 s
    // thus also cover a window that hangs while it is being destroyed.
    Watchdog watchdog{60s, "updater window test"};
    QTemporaryDir helpDir;
    SimulatedOutputService midi;
    // Declared last, so it is destroyed before `midi`, which the window still uses while closing
    // its port. A test may also reset it early to see what destruction does to the port.
    std::unique_ptr<UpdaterDlg> dlg;
};

TEST_F(UpdaterDlgTest, OpensReadyAsTheTemplateDescribes)
{
    Show();
    Activate();

    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Brenwick Korbinel"));
    EXPECT_EQ(Find<QLabel>("topText")->text(),
              QStringLiteral("This program will update your Tessaro to version f1.30"));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    const Qt::WindowFlags flags = dlg->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    // The ampersand marks the keyboard mnemonic and belongs to the label at start-up. After a
    // transfer has ended the label is expected without it, so the later tests compare with plain
    // "Update".
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("&Update"));
    EXPECT_TRUE(UpdateButton()->isEnabled());
    EXPECT_TRUE(UpdateButton()->isDefault());
    EXPECT_EQ(Progress()->minimum(), 0);
    EXPECT_EQ(Progress()->maximum(), 100);
    EXPECT_EQ(Progress()->value(), 0);
    EXPECT_EQ(PortList()->currentIndex(), 0);

    // Tab order as in the template, the port list first and with the focus.
    EXPECT_EQ(dlg->focusWidget(), PortList());
    // The focus chain is a ring, so the walk starts at the window and stops when it comes round
    // again. Widgets that Tab cannot reach, such as labels, are skipped, which leaves the stops in
    // the order a user meets them.
    QStringList tabStops;
    QWidget* widget = dlg.get();
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            tabStops << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != dlg.get());
    EXPECT_EQ(tabStops,
              QStringList({"portList", "updateButton", "exitButton", "instructionsButton"}));

    // Enter in the port list presses the default button.
    QTest::keyClick(PortList(), Qt::Key_Return);
    // The key went to the port list, so an open port shows that the list passed Return on to the
    // default button and that the press started a real transfer.
    EXPECT_TRUE(midi.portOpen());
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Cancel"));
}

// Also run on a platform that gives windows no frame, where Qt's guess of one put the window
// 10 px left of and 40 px above the centre, and on a screen smaller than the window, where
// centring put the title bar above the screen.
TEST_F(UpdaterDlgTest, OpensWithItsFrameCentredOnTheScreenAndStaysWhereItIsMoved)
{
    Show();
    const QRect frame = dlg->frameGeometry();
    const QRect available = dlg->screen()->availableGeometry();
    // Both centres are rounded to whole pixels, so a correctly centred frame can be off by one.
    // The checks below allow that pixel and no more.
    const QPoint offCentre = frame.center() - available.center();
    // Centred where it fits; where it does not, its top left edge is the screen's.
    if (frame.width() <= available.width())
        EXPECT_LE(std::abs(offCentre.x()), 1) << offCentre.x() << "," << offCentre.y();
    else
        EXPECT_EQ(frame.left(), available.left());
    // Height is judged apart from width because a screen can be large enough one way and too small
    // the other.
    if (frame.height() <= available.height())
        EXPECT_LE(std::abs(offCentre.y()), 1) << offCentre.x() << "," << offCentre.y();
    else
        EXPECT_EQ(frame.top(), available.top());

    Activate();
    // The offset is far larger than the one pixel allowed for rounding, so a window put back in
    // the centre cannot pass for one that stayed.
    const QPoint moved = frame.topLeft() + QPoint(30, 20);
    // `move` places the frame and not the client area, which is why the check compares with
    // `frameGeometry`.
    dlg->move(moved);
    // `repaint` paints at once instead of queueing the work, so any repositioning tied to painting
    // has its chance before the check.
    dlg->repaint();
    // A paint that centred the frame again would have moved it away by now.
    EXPECT_TRUE(WaitFor([&] { return dlg->frameGeometry().topLeft() == moved; }));
}

TEST_F(UpdaterDlgTest, LayoutKeepsTheTemplateProportionsAtAnyFontSize)
{
    // The application font is shared by the whole test program, so it is kept here and put back
    // after the loop.
    const QFont original = QApplication::font();
    std::vector<int> widths;
    for (const int points : {8, 16}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // Replaces the fixture's window, because the layout to be measured is the one made at
        // construction with the font just set.
        dlg = std::make_unique<UpdaterDlg>(midi, QString());
        widths.push_back(dlg->width());

        const QRect window = dlg->rect();
        // Direct children only, because the geometry of a nested widget is relative to its own
        // parent and could not be compared with the window's rectangle.
        for (QWidget* control : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(window.contains(control->geometry()))
                << control->objectName().toStdString();
        // Template: 230 units wide; the list, the bar and Exit end at 223, the left column starts
        // at 7.
        EXPECT_NEAR(dlg->width() * 50.0 / 230, ExitButton()->width(), 2);
        // Position and size round apart, as the platform's dialogs do: within a pixel.
        for (const char* name : {"portList", "progress", "topText"})
            EXPECT_NEAR(Find<QWidget>(name)->geometry().right(), ExitButton()->geometry().right(),
                        1)
                << name;
        for (const char* name : {"instructionsButton", "portList", "updateButton"})
            EXPECT_EQ(Find<QWidget>(name)->x(), Find<QWidget>("topText")->x()) << name;
        EXPECT_EQ(Progress()->geometry().top(), UpdateButton()->geometry().top());
        EXPECT_EQ(Progress()->height(), UpdateButton()->height());
        EXPECT_LE(PortList()->geometry().bottom(), UpdateButton()->geometry().top());
        // No text is cut off, although the template's widths were measured with a narrower font.
        for (const QLabel* text : dlg->findChildren<QLabel*>())
            EXPECT_GE(text->width(), text->sizeHint().width()) << text->objectName().toStdString();
    }
    // The loop holds no fatal assertion, so a failed check inside it does not skip this line and
    // leave a changed font to later tests.
    QApplication::setFont(original);
    // Twice the point size should give about twice the width; fonts do not scale exactly, hence
    // the 15 percent. Widths of 300 and 620, for example, differ from the ideal 600 by 20, where
    // 93 is allowed.
    EXPECT_NEAR(widths[1], 2.0 * widths[0], 0.15 * widths[1]);
}

TEST_F(UpdaterDlgTest, WholeUpdateDeliversTheImageAndReportsOnce)
{
    Show();
    std::vector<int> shown;
    // `valueChanged` fires when the value really changes, so the vector holds each step of the bar
    // and not each repaint. It is connected before the start so that the first step is not lost.
    QObject::connect(Progress(), &QProgressBar::valueChanged, Progress(),
                     [&shown](int value) { shown.push_back(value); });
    // These checks run with the box still open: the port has not been closed yet and the button
    // still says Cancel. The expectations after `finished` then show that both change once the box
    // is acknowledged.
    MessageBoxAnswerer boxes({CompletionBox([&] {
        EXPECT_TRUE(midi.portOpen());
        EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Cancel"));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 100);
    })});

    StartTransfer();
    // No event loop has run since the click, so just the first chunk can have been queued: 32
    // bytes, with the bar still at 0 because none of them has been reported done.
    const auto queued = midi.queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].length, 32u);
    EXPECT_EQ(Progress()->value(), 0);

    ASSERT_TRUE(boxes.finished());
    EXPECT_FALSE(midi.portOpen());
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
    // Compares the bytes the port received with the whole image, so a lost, repeated or reordered
    // chunk shows up, not merely a wrong total.
    EXPECT_EQ(Received(), BuiltInImage());
    // The bar climbed step by step up to 100.
    const auto top = std::find(shown.begin(), shown.end(), 100);
    // The range stops at the first 100, so whatever the bar does afterwards does not count. If 100
    // was never reached, the range is the whole list.
    EXPECT_TRUE(std::is_sorted(shown.begin(), top));
    // More than five different values below 100 rule out a bar that jumps from start to finish.
    EXPECT_GT(std::set<int>(shown.begin(), top).size(), 5u);
    // No second completion box follows.
    Settle();
}

// The modal box runs its own event loop, so notices still reach the window while it is up. The 200
// ms hold gives the posted one time to be handled; a second report would be a box that the
// answerer does not expect.
TEST_F(UpdaterDlgTest, WakeUpWhileTheCompletionBoxIsOpenDoesNotReportAgain)
{
    Show();
    // A notice posted as the transmitter posts them, left to be handled while the box is open.
    MessageBoxAnswerer boxes({CompletionBox([&] { dlg->post(WM_TRANSMIT_NOTIFY, 0); }, 200ms)});
    StartTransfer();
    ASSERT_TRUE(boxes.finished());
    Settle();
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
    EXPECT_FALSE(midi.portOpen());
}

TEST_F(UpdaterDlgTest, CancelAsksAndYesStopsTheTransfer)
{
    Show();
    StartTransfer();
    // The bar must have moved first, or finding it at 0 after the cancel would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return Progress()->value() > 0; }));
    {
        // Each answerer lives in its own block, so the one for "No" is gone before the one for
        // "Yes" is set up.
        MessageBoxAnswerer boxes({cancelNo});
        UpdateButton()->click();
        ASSERT_TRUE(boxes.finished());
    }
    EXPECT_TRUE(midi.portOpen());
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Cancel"));
    // One more chunk after this count shows that answering No left the transfer really running,
    // and not just the label unchanged.
    const std::size_t sent = midi.queued().size();
    ASSERT_TRUE(WaitFor([&] { return midi.queued().size() > sent; }));
    {
        MessageBoxAnswerer boxes({cancelYes});
        UpdateButton()->click();
        ASSERT_TRUE(boxes.finished());
    }
    EXPECT_FALSE(midi.portOpen());
    EXPECT_EQ(Progress()->value(), 0);
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
}

// Faults count chunks from 0, so here the first chunk completes and the second is queued but never
// reported done. The count stops at 2 and no timer is left to move things on, which makes Cancel
// the one way out tried here.
TEST_F(UpdaterDlgTest, CancelIsTheWayOutOfAPortThatNeverFinishesAChunk)
{
    Show();
    midi.setFaults(Faults{.neverCompleteAt = 1});
    StartTransfer();
    ASSERT_TRUE(WaitFor([&] { return midi.queued().size() == 2; }));
    // Lets any remaining wake-up run out before the count is checked again, so that a third chunk
    // sent late would be noticed.
    Settle();
    ASSERT_EQ(midi.queued().size(), 2u);
    MessageBoxAnswerer boxes({cancelYes});
    UpdateButton()->click();
    ASSERT_TRUE(boxes.finished());
    EXPECT_FALSE(midi.portOpen());
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
}

TEST_F(UpdaterDlgTest, TimerArmedBeforeCancelFiresLaterAndDoesNothing)
{
    Show();
    StartTransfer();
    // The long wait after the first chunk is covered by a timer.
    ASSERT_TRUE(WaitFor([&] { return ArmedTimers() == 1; }));
    {
        MessageBoxAnswerer boxes({cancelYes});
        UpdateButton()->click();
        ASSERT_TRUE(boxes.finished());
    }
    // Cancelling does not stop the timer. It fires later with no transfer to serve, and the rest
    // of the test checks that this sends no chunk, opens no port and shows no box.
    EXPECT_EQ(ArmedTimers(), 1);
    const std::size_t sent = midi.queued().size();

    // An empty list means that no box is expected from here on.
    MessageBoxAnswerer noBoxes({});
    Settle();
    EXPECT_EQ(midi.queued().size(), sent);
    EXPECT_EQ(midi.opens(), 1u);
    EXPECT_EQ(Progress()->value(), 0);
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));

    // A new transfer is woken by its notices as usual.
    StartTransfer();
    // Pressing Update queues just the first chunk by itself, so reaching this count takes working
    // wake-ups. The stale timer has not upset the new transfer.
    ASSERT_TRUE(WaitFor([&] { return midi.queued().size() >= sent + 3; }));
}

// The first chunk's pacing window, its own time plus 500 ms, is longer than one timer may wait.
TEST_F(UpdaterDlgTest, LongWaitIsCoveredByTimersOfAtMost300Ms)
{
    Show();
    int timeouts = 0;
    QObject::connect(dlg->findChild<TickTimer*>(), &TickTimer::timeout, dlg.get(),
                     [&timeouts] { ++timeouts; });
    StartTransfer();
    ASSERT_TRUE(WaitFor([&] { return midi.queued().size() >= 2; }));
    // At MIDI wire speed, 320 microseconds a byte, 32 bytes take about 10 ms, so the window is
    // about 510 ms. One timer of 300 ms leaves some 210 ms for a second, hence two timeouts. A
    // single one would mean a timer longer than allowed.
    EXPECT_EQ(timeouts, 2);
}

TEST_F(UpdaterDlgTest, ExitEndsTheWindowAndAsksFirstDuringATransfer)
{
    // Idle: no question.
    {
        MessageBoxAnswerer noBoxes({});
        RunModal([&] { ExitButton()->click(); });
    }
    // The same window is run a second time. With a transfer going, No must leave both the window
    // and the transfer alive, and Yes must end `exec` so that RunModal returns.
    RunModal([&] {
        StartTransfer();
        {
            MessageBoxAnswerer boxes({exitNo});
            ExitButton()->click();
            EXPECT_TRUE(boxes.finished());
        }
        const std::size_t sent = midi.queued().size();
        EXPECT_TRUE(WaitFor([&] { return midi.queued().size() > sent; }));
        EXPECT_TRUE(dlg->isVisible());
        MessageBoxAnswerer boxes({exitYes});
        ExitButton()->click();
        EXPECT_TRUE(boxes.finished());
    });
    // The program destroys the window next, which closes the port.
    dlg.reset();
    EXPECT_FALSE(midi.portOpen());
}

// The Cancel or Exit question open when the transfer ends, well or not: the program closes the
// question before it shows the outcome, and nothing of the ended transfer is undone.
struct QuestionOutlived {
    const char* name;
    // Text of the question the pressed button brings up. It has to agree with `exit`, which
    // selects Exit when true and the Update button, then labelled Cancel, when false.
    const char* question;
    bool exit;
    std::optional<Faults> faults;  // none: the transfer completes
};

// The test framework finds this overload by argument type and prints the case name in its
// messages; without it the parameter would be shown as raw bytes.
void PrintTo(const QuestionOutlived& param, std::ostream* out)
{
    *out << param.name;
}

class QuestionOpenAtTheEnd : public UpdaterDlgTest,
                             public testing::WithParamInterface<QuestionOutlived> {};

TEST_P(QuestionOpenAtTheEnd, IsClosedBeforeTheOutcomeIsShown)
{
    const QuestionOutlived& tested = GetParam();
    Show();
    if (tested.faults)
        midi.setFaults(*tested.faults);
    // A QPointer turns null when the box is destroyed, so it can be tested later whether the
    // program deleted the question or merely hid it.
    QPointer<QWidget> asked;
    // NoButton leaves the question unanswered. It stays open until the transfer ends, and it is
    // then up to the program to close it.
    ExpectedBox question = LoadQuestion(QString::fromUtf8(tested.question), QMessageBox::NoButton);
    // Runs while the question is up, when it is the active modal widget, and remembers it for the
    // check made from the outcome box.
    question.whileOpen = [&] { asked = QApplication::activeModalWidget(); };
    const auto questionGone = [&] {
        EXPECT_TRUE(asked == nullptr || asked->isHidden()) << "under the outcome";
    };
    const ExpectedBox outcome = tested.faults
                                    ? DeviceErrorBox("Failed to transmit MIDI data", questionGone)
                                    : CompletionBox(questionGone);
    StartTransfer();
    {
        // The two boxes are expected in this order. The click stays inside the question's event
        // loop while the transfer carries on underneath, so the outcome arrives before the user
        // has answered.
        MessageBoxAnswerer boxes({question, outcome});
        (tested.exit ? ExitButton() : UpdateButton())->click();
        ASSERT_TRUE(boxes.finished());
    }
    MessageBoxAnswerer noBoxes({});
    Settle();
    EXPECT_FALSE(midi.portOpen());
    // Still one open: the closed question was not taken as an answer that starts another transfer.
    EXPECT_EQ(midi.opens(), 1u);
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_GT(Progress()->value(), 0) << "the bar keeps what the transfer reached";
    // A failed transfer leaves just part of the image on the wire, so the full comparison holds
    // for the completed cases alone.
    if (!tested.faults) {
        EXPECT_EQ(Received(), BuiltInImage());
    }
}

// Both questions are paired with both outcomes. The failing cases use index 3, so three chunks
// have been queued before the error and the bar has something to keep.
INSTANTIATE_TEST_SUITE_P(
    Ends, QuestionOpenAtTheEnd,
    testing::Values(QuestionOutlived{"CancelThenComplete", "Do you really want to cancel?", false,
                                     std::nullopt},
                    QuestionOutlived{"CancelThenFailure", "Do you really want to cancel?", false,
                                     Faults{.failQueueAt = 3}},
                    QuestionOutlived{"ExitThenComplete", "Do you really want to exit?", true,
                                     std::nullopt},
                    QuestionOutlived{"ExitThenFailure", "Do you really want to exit?", true,
                                     Faults{.failQueueAt = 3}}),
    [](const testing::TestParamInfo<QuestionOutlived>& param) {
        // The name becomes part of the test's name, so it must be unique within the suite and made
        // of letters, digits and underscores.
        return std::string(param.param.name);
    });

struct Ending {
    const char* name;
    // Ends the transfer in one particular way. For EndsAtOnce it must also close the window; for
    // EndsBetweenChunks the window may stay open, as it does after Cancel.
    std::function<void(UpdaterDlg&)> end;
};

void PrintTo(const Ending& param, std::ostream* out)
{
    *out << param.name;
}

class EndsAtOnce : public UpdaterDlgTest, public testing::WithParamInterface<Ending> {};

TEST_P(EndsAtOnce, DuringATransferWithThePortClosed)
{
    // Unlike the Exit button, these ways out ask nothing, even during a transfer, so no box is
    // expected.
    MessageBoxAnswerer noBoxes({});
    RunModal([&] {
        StartTransfer();
        const std::size_t sent = midi.queued().size();
        // Waiting for another chunk makes sure the window is ended in mid-transfer and not just
        // after the start.
        EXPECT_TRUE(WaitFor([&] { return midi.queued().size() > sent; }));
        GetParam().end(*dlg);
        if (dlg->isVisible()) {
            ADD_FAILURE() << "the window is still open";
            // Ends `exec` by force after the failure has been noted; otherwise RunModal would not
            // return and the watchdog would have to stop the test.
            dlg->done(1);
        }
    });
    dlg.reset();
    EXPECT_FALSE(midi.portOpen());
}

// Alt+F4 reaches the window as the close box does: the window manager asks it to close.
INSTANTIATE_TEST_SUITE_P(
    Ways, EndsAtOnce,
    testing::Values(Ending{"CloseBox", [](UpdaterDlg& window) { window.windowHandle()->close(); }},
                    Ending{"Escape",
                           [](UpdaterDlg& window) {
                               // Keys go to the widget with the focus, as they do for a user, and
                               // reach the window from there. The window itself stands in when no
                               // child has the focus.
                               QWidget* focus = window.focusWidget();
                               QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Escape);
                           }}),
    [](const testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

// Cancel and Escape in the pause after the first chunk, which the unit has whole: the outcome
// line counts every byte the wire got.
class EndsBetweenChunks : public UpdaterDlgTest, public testing::WithParamInterface<Ending> {};

TEST_P(EndsBetweenChunks, WithAnOutcomeLineThatCountsWhatTheWireGot)
{
    Show();
    StartTransfer();
    // The first chunk's done report arms the long wait before the second.
    ASSERT_TRUE(WaitFor([&] { return ArmedTimers() == 1; }));
    // Capture begins after the transfer has started and ends before the window is destroyed, so
    // the outcome line has to be printed by the ending itself and not by the destructor.
    testing::internal::CaptureStderr();
    GetParam().end(*dlg);
    const std::string printed = testing::internal::GetCapturedStderr();
    dlg.reset();
    // Just the first chunk's 32 bytes went out: the ending came in the pause, before the second
    // chunk was queued.
    EXPECT_EQ(Received().size(), 32u);
    // The spaces on both sides pin down the whole number. With the 1830-byte image the text is "
    // bytes=32/1830 ", which a count of 132 would not match.
    const std::string counted = " bytes=" + std::to_string(Received().size()) + "/" +
                                std::to_string(BuiltInImage().size()) + " ";
    EXPECT_NE(printed.find(counted), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndsBetweenChunks,
    testing::Values(
        Ending{"Cancel",
               [](UpdaterDlg& window) {
                   // The answerer must exist before the click, because the click does not return
                   // until the question has been answered.
                   MessageBoxAnswerer boxes({cancelYes});
                   window.findChild<QPushButton*>(QStringLiteral("updateButton"))->click();
                   EXPECT_TRUE(boxes.finished());
               }},
        Ending{"Escape",
               [](UpdaterDlg& window) {
                   QWidget* focus = window.focusWidget();
                   QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Escape);
               }}),
    [](const testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

TEST_F(UpdaterDlgTest, DeviceFailuresShowTheirBoxAndLeaveTheWindowReady)
{
    Show();
    // A later chunk fails: the bar keeps what it showed.
    midi.setFaults(Faults{.failQueueAt = 3});
    {
        // The check runs while the error box is up, so it shows that the port is closed before the
        // failure is reported and not when the box is dismissed.
        MessageBoxAnswerer boxes({DeviceErrorBox("Failed to transmit MIDI data",
                                                 [&] { EXPECT_FALSE(midi.portOpen()); })});
        StartTransfer();
        ASSERT_TRUE(boxes.finished());
    }
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
    // The value the bar reached is carried through the rest of the test: a leftover notice and
    // three failed starts must not change it.
    const int kept = Progress()->value();
    EXPECT_GT(kept, 0);
    // A wake-up left over from the failed transfer leaves the bar alone.
    dlg->post(WM_TRANSMIT_NOTIFY, 0);
    Settle();
    EXPECT_EQ(Progress()->value(), kept);

    // Failed starts leave the bar as it was, and Update can be pressed again at once.
    const struct {
        // Each entry makes a different step of the start fail. Opening has a message of its own;
        // queueing and preparing the first buffer share one.
        SimulatedOutputService::Faults faults;
        const char* text;
    } failedStarts[] = {
        {Faults{.failOpen = true}, "Failed to open MIDI output"},
        {Faults{.failQueueAt = 0}, "Failed to initialize MIDI buffers"},
        {Faults{.failPrepareAt = 0}, "Failed to initialize MIDI buffers"},
    };
    for (const auto& failed : failedStarts) {
        SCOPED_TRACE(failed.text);
        midi.setFaults(failed.faults);
        MessageBoxAnswerer boxes({DeviceErrorBox(failed.text)});
        // Clicks directly, because StartTransfer insists on an open port. The failing start shows
        // its box and puts the label back.
        UpdateButton()->click();
        ASSERT_TRUE(boxes.finished());
        EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Update"));
        EXPECT_EQ(Progress()->value(), kept);
        EXPECT_FALSE(midi.portOpen());
    }

    // Clears the faults, so this start succeeds. It begins with the 32-byte first chunk, and now
    // the bar does go back to 0: a start that succeeds resets it, a failed one does not.
    midi.setFaults(Faults{});
    StartTransfer();
    EXPECT_EQ(midi.queued().back().length, 32u);
    EXPECT_EQ(Progress()->value(), 0);
}

// The update history after each way a transfer ends: the start line, then the outcome line,
// which also goes to standard error.
enum class HistoryEnd { completion, errorBox, cancel, escape };

struct HistoryCase {
    const char* name;
    SimulatedOutputService::Faults faults;
    HistoryEnd end;
    // Used twice: as the quoted reason in the outcome line and, for the error cases, as the text
    // of the message box. The two must stay the same words.
    const char* outcome;
    // Used as a regular expression and not escaped, so `\d+` and `.*` work here, whereas `outcome`
    // is matched literally.
    const char* fields;  // a part of the outcome line; bytes as a pattern
};

void PrintTo(const HistoryCase& param, std::ostream* out)
{
    *out << param.name;
}

class UpdateHistory : public UpdaterDlgTest, public testing::WithParamInterface<HistoryCase> {
protected:
    // A file that cannot be opened gives an empty list, so the test fails on the line count. Empty
    // parts are skipped because the last line ends in a newline.
    QStringList HistoryLines() const
    {
        QFile file(state.filePath(QStringLiteral("tessaro-updater/updates.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Must stay above `stateHome`, which takes its path. Both are ready before SetUp builds the
    // window, so the history goes to this folder and not to that of the user running the tests.
    QTemporaryDir state;
#ifdef _WIN32
    const ScopedEnvironment stateHome{"LOCALAPPDATA", state.path()};
#else
    const ScopedEnvironment stateHome{"XDG_STATE_HOME", state.path()};
#endif
};

TEST_P(UpdateHistory, HoldsTheStartAndHowTheTransferEnded)
{
    const HistoryCase& tested = GetParam();
    ASSERT_TRUE(state.isValid());
    Show();
    midi.setFaults(tested.faults);
    testing::internal::CaptureStderr();
    switch (tested.end) {
    case HistoryEnd::completion: {
        MessageBoxAnswerer boxes({CompletionBox()});
        StartTransfer();
        ASSERT_TRUE(boxes.finished());
        break;
    }
    case HistoryEnd::errorBox: {
        MessageBoxAnswerer boxes({DeviceErrorBox(tested.outcome)});
        // Clicks directly because some of these cases fail in the start itself. Where a later
        // chunk fails, the click returns with the transfer running and `finished` waits for the
        // box.
        UpdateButton()->click();
        ASSERT_TRUE(boxes.finished());
        break;
    }
    case HistoryEnd::cancel: {
        StartTransfer();
        // More than two queued chunks means the third has gone. That guarantees the minimum byte
        // count and duration checked further down.
        ASSERT_TRUE(WaitFor([&] { return midi.queued().size() > 2; }));
        MessageBoxAnswerer boxes({cancelYes});
        UpdateButton()->click();
        ASSERT_TRUE(boxes.finished());
        break;
    }
    case HistoryEnd::escape:
        RunModal([&] {
            StartTransfer();
            ASSERT_TRUE(WaitFor([&] { return midi.queued().size() > 2; }));
            QWidget* focus = dlg->focusWidget();
            QTest::keyClick(focus != nullptr ? focus : dlg.get(), Qt::Key_Escape);
        });
        // The window is destroyed before the history is read, so a second outcome line written on
        // destruction would break the count of two.
        dlg.reset();
        break;
    }
    const std::string printed = testing::internal::GetCapturedStderr();

    const QStringList lines = HistoryLines();
    // Exactly two lines: one for the start and one for the outcome, however the transfer ended.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    const QString program =
        QStringLiteral("program=\"1.2\" build=\"2.0.0.0\" image=\"f1.30\" pid=%1")
            .arg(QCoreApplication::applicationPid());
    const QString start = QStringLiteral(" start %1 port=\"Port A\" bytes=%2")
                              .arg(program)
                              .arg(BuiltInImage().size());
    // Compares the end only, because the line starts with a part that differs from run to run.
    EXPECT_TRUE(lines[0].endsWith(start)) << lines[0].toStdString();
    // The three values go in with one `arg` call, so a percent sign in one of them is not taken as
    // a place for the next. The first token is matched merely as non-blank text.
    const QRegularExpression outcome(
        QStringLiteral("^\\S+ outcome \"%1\" %2 port=\"Port A\" .*%3")
            .arg(QRegularExpression::escape(QString::fromUtf8(tested.outcome)), program,
                 QString::fromUtf8(tested.fields)));
    EXPECT_TRUE(outcome.match(lines[1]).hasMatch()) << lines[1].toStdString();
    // A cancelled or closed transfer is not a failure, so like a completed one it names no failing
    // step.
    if (tested.end == HistoryEnd::completion || tested.end == HistoryEnd::cancel ||
        tested.end == HistoryEnd::escape) {
        EXPECT_FALSE(lines[1].contains(QStringLiteral(" step="))) << "no failure";
    }
    if (tested.end == HistoryEnd::cancel || tested.end == HistoryEnd::escape) {
        // Counted as the transfer ended: the third chunk had gone, so the first two were done
        // and the first one's pause over; no more than the wire got.
        const QRegularExpressionMatch counted =
            QRegularExpression(QStringLiteral(" bytes=(\\d+)/1830 duration=(\\d+\\.\\d{3})s "))
                .match(lines[1]);
        ASSERT_TRUE(counted.hasMatch()) << lines[1].toStdString();
        // The first two chunks are 32 and 64 bytes, so at least 96 must be counted. The upper
        // limit is what the port received, which can include part of the third chunk.
        EXPECT_GE(counted.captured(1).toULong(), 32u + 64u) << lines[1].toStdString();
        EXPECT_LE(counted.captured(1).toULong(), Received().size()) << lines[1].toStdString();
        // The pause after the first chunk alone lasts 500 ms, so a transfer that got to the third
        // chunk cannot have taken less.
        EXPECT_GE(counted.captured(2).toDouble(), 0.5) << lines[1].toStdString();
    }
    // Once on standard error too, among what Qt prints there.
    const std::string printedLine = "tessaro-updater: " + lines[1].toStdString() + "\n";
    EXPECT_NE(printed.find(printedLine), std::string::npos) << printed;
    // The first and the last occurrence are at the same place, so the program printed its prefix
    // exactly once.
    EXPECT_EQ(printed.find("tessaro-updater: "), printed.rfind("tessaro-updater: ")) << printed;
}

// A failure at index 3 comes after chunks of 32, 64 and 64 bytes, which is why those cases expect
// bytes=160. Failures at the start expect 0, and the two cases ended by the user leave the count
// open because it depends on timing.
INSTANTIATE_TEST_SUITE_P(
    Ends, UpdateHistory,
    testing::Values(
        HistoryCase{"success", Faults{}, HistoryEnd::completion, "Transmission complete...",
                    "path=\"simulated\" bytes=1830/1830 duration="},
        HistoryCase{"openFails", Faults{.failOpen = true}, HistoryEnd::errorBox,
                    "Failed to open MIDI output",
                    "bytes=0/1830 .* step=open result=4 system=4 \"device in use by another "
                    "program\" awake="},
        HistoryCase{"firstQueueFails", Faults{.failQueueAt = 0}, HistoryEnd::errorBox,
                    "Failed to initialize MIDI buffers", "bytes=0/1830 .* step=queue result=1 "},
        HistoryCase{"writeFailsAtTheFourthChunk", Faults{.failWriteAt = 3}, HistoryEnd::errorBox,
                    "Failed to transmit MIDI data", "bytes=160/1830 .* step=write "},
        HistoryCase{
            "deviceGone", Faults{.vanishAt = 3}, HistoryEnd::errorBox,
            "Failed to transmit MIDI data",
            "bytes=160/1830 .* step=queue result=65537 system=65537 \"device gone\" awake="},
        HistoryCase{"cancel", Faults{}, HistoryEnd::cancel, "Cancelled",
                    "bytes=\\d+/1830 duration="},
        HistoryCase{"escape", Faults{}, HistoryEnd::escape, "Closed with the window",
                    "bytes=\\d+/1830 duration="}),
    [](const testing::TestParamInfo<HistoryCase>& param) { return std::string(param.param.name); });

struct HelpRequest {
    const char* name;
    std::function<void(UpdaterDlg&)> ask;
};

void PrintTo(const HelpRequest& param, std::ostream* out)
{
    *out << param.name;
}

class AsksForHelp : public UpdaterDlgTest, public testing::WithParamInterface<HelpRequest> {};

TEST_P(AsksForHelp, OpensTheInstructionsPage)
{
    Show();
    Activate();
    // Must exist before help is asked for, as it records the pages that the request opens.
    OpenedPages pages;
    MessageBoxAnswerer noBoxes({});
    GetParam().ask(*dlg);
    ASSERT_EQ(pages.urls.size(), 1u);
    // The window was given a path ending in .HLP, yet the page opened is the .htm file of the same
    // name beside it. The logo the page shows is expected in the same folder.
    EXPECT_EQ(pages.urls[0].toLocalFile(), helpDir.filePath(QStringLiteral("updater.htm")));
    EXPECT_TRUE(QFile::exists(helpDir.filePath(QStringLiteral("brenwick_logo.gif"))));
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    // The click that asked for help pressed nothing.
    EXPECT_EQ(midi.opens(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AsksForHelp,
    testing::Values(
        HelpRequest{
            "InstructionsButton",
            [](UpdaterDlg& window) {
                window.findChild<QPushButton*>(QStringLiteral("instructionsButton"))->click();
            }},
        HelpRequest{"F1", [](UpdaterDlg& window) { QTest::keyClick(&window, Qt::Key_F1); }},
        // The title bar's help button, then a click on a control.
        HelpRequest{"HelpButtonThenClick",
                    [](UpdaterDlg& window) {
                        QEvent helpButton(QEvent::EnterWhatsThisMode);
                        QApplication::sendEvent(qApp, &helpButton);
                        // The mode must be on before the click. Outside it the same click would
                        // press Update and start a transfer.
                        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
                        const auto* update =
                            window.findChild<QPushButton*>(QStringLiteral("updateButton"));
                        // Sent to the native window and not to the button, so it takes the route
                        // of a real click. The button's centre is therefore mapped to window
                        // coordinates.
                        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                                          update->mapTo(&window, update->rect().center()));
                    }}),
    [](const testing::TestParamInfo<HelpRequest>& param) { return std::string(param.param.name); });

// Separators become "-", so the order and grouping of a menu can be compared as one list of
// strings.
QStringList MenuEntries(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

// Matches the full entry text, with the mnemonic ampersand and any shortcut after the tab. The
// menu must be on screen, since the click goes to the place where the entry is drawn.
void Choose(QMenu& menu, const QString& entry)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == entry) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << entry.toStdString();
    // Closes the menu when the entry is missing, because the call that opened it does not return
    // while the menu is up.
    menu.close();
}

TEST_F(UpdaterDlgTest, WindowMenuOpensTheAboutBoxWhereF1DoesNotAskForHelp)
{
    Show();
    Activate();
    OpenedPages pages;
    StartTransfer();
    bool aboutSeen = false;
    // The menu and the About box each run an event loop inside the right click below, so the test
    // cannot act on them in sequence. The poller does it from within those loops, telling the two
    // stages apart by what is on screen.
    Poller poller([&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            EXPECT_EQ(MenuEntries(*menu),
                      QStringList({"&Close\tAlt+F4", "-", "&About Ravelin..."}));
            Choose(*menu, QStringLiteral("&About Ravelin..."));
        } else if (auto* about = dynamic_cast<AboutDlg*>(QApplication::activeModalWidget());
                   about != nullptr && !aboutSeen) {
            // Set before anything that waits. The waits run the event loop, so the poller can be
            // called again with the box still open, and this flag keeps it from starting over.
            aboutSeen = true;
            if (!QTest::qWaitForWindowActive(about))
                ADD_FAILURE() << "the About box is not active";
            QTest::keyClick(about, Qt::Key_F1);
            // The transfer goes on meanwhile.
            const std::size_t sent = midi.queued().size();
            EXPECT_TRUE(WaitFor([&] { return midi.queued().size() > sent; }));
            // Lets the box's loop end, and with it the right click that opened the menu.
            about->accept();
        }
    });
    // Through the window, as the platform delivers a click, so Qt makes the context-menu event.
    const QLabel* warning = Find<QLabel>("warningText");
    // Returns after the menu and the About box have been dealt with, so `aboutSeen` can be checked
    // straight away.
    QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {},
                      warning->mapTo(dlg.get(), warning->rect().center()));
    EXPECT_TRUE(aboutSeen);
    EXPECT_TRUE(pages.urls.empty());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(midi.portOpen());
}

TEST_F(UpdaterDlgTest, WindowMenuFromTheKeyboardClosesTheWindow)
{
    Show();
    Activate();
    Poller poller([&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            Choose(*menu, QStringLiteral("&Close\tAlt+F4"));
    });
    RunModal([&] {
        StartTransfer();
        // Opens the menu from the keyboard. The call comes back once the poller has chosen Close,
        // so the window should be gone by the next line.
        QTest::keyClick(dlg.get(), Qt::Key_F10, Qt::ShiftModifier);
        if (dlg->isVisible()) {
            ADD_FAILURE() << "the window is still open";
            dlg->done(1);
        }
    });
    dlg.reset();
    EXPECT_FALSE(midi.portOpen());
}

struct MenuRequest {
    const char* name;
    // Takes the widget with the focus as well, because the requests aim at it: two send their
    // event straight to it and one clicks at its centre.
    std::function<void(UpdaterDlg&, QWidget& focus)> ask;
};

void PrintTo(const MenuRequest& param, std::ostream* out)
{
    *out << param.name;
}

class OpensTheWindowMenu : public UpdaterDlgTest,
                           public testing::WithParamInterface<MenuRequest> {};

// The port list has the focus at start-up: the menu must open from there too.
TEST_P(OpensTheWindowMenu, FromThePortList)
{
    Show();
    Activate();
    ASSERT_EQ(dlg->focusWidget(), PortList());
    QStringList shown;
    Poller poller([&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = MenuEntries(*menu);
            // Ends the menu's event loop without choosing anything; otherwise the request below
            // would not return.
            menu->close();
        }
    });
    // The menu runs its own event loop: it has been shown and closed when this returns.
    GetParam().ask(*dlg, *PortList());
    EXPECT_EQ(shown, QStringList({"&Close\tAlt+F4", "-", "&About Ravelin..."}));
    // The same click or key must not have dropped down the port list as well.
    EXPECT_FALSE(PortList()->view()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OpensTheWindowMenu,
    testing::Values(
        // Through the window, as the platform delivers a click, so Qt makes the event itself.
        MenuRequest{"RightClick",
                    [](UpdaterDlg& window, QWidget& list) {
                        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {},
                                          list.mapTo(&window, list.rect().center()));
                    }},
        // The platform turns the Menu key into this event for the widget with the focus.
        MenuRequest{"MenuKey",
                    [](UpdaterDlg&, QWidget& list) {
                        // Marked as coming from the keyboard, with the position given both in the
                        // list and on the screen, as such an event needs both.
                        QContextMenuEvent request(QContextMenuEvent::Keyboard, list.rect().center(),
                                                  list.mapToGlobal(list.rect().center()));
                        QApplication::sendEvent(&list, &request);
                    }},
        MenuRequest{"ShiftF10",
                    [](UpdaterDlg&, QWidget& list) {
                        QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
                    }}),
    [](const testing::TestParamInfo<MenuRequest>& param) { return std::string(param.param.name); });

struct PortListCase {
    const char* name;
    std::vector<Device> devices;
    // Entry texts with their device index; none for the placeholder entry.
    std::vector<std::pair<QString, std::optional<unsigned>>> entries;
    // False for the cases where the list holds just the placeholder, since there is then no port
    // to send to.
    bool updateEnabled;
};

void PrintTo(const PortListCase& param, std::ostream* out)
{
    *out << param.name;
}

// Does not use the fixture above: each case needs its own devices in place before the window is
// built.
class PortList : public testing::TestWithParam<PortListCase> {};

TEST_P(PortList, ListsHardwarePortsAndTheMapperWithTheirDeviceIndex)
{
    SimulatedOutputService midi(GetParam().devices);
    UpdaterDlg window(midi, QString());
    auto* list = window.findChild<QComboBox*>(QStringLiteral("portList"));
    std::vector<std::pair<QString, std::optional<unsigned>>> entries;
    for (int i = 0; i < list->count(); ++i) {
        const QVariant data = list->itemData(i);
        // The placeholder carries no data. Without this test it would read as 0, the same as the
        // first device.
        entries.emplace_back(list->itemText(i),
                             data.isValid() ? std::optional(data.toUInt()) : std::nullopt);
    }
    EXPECT_EQ(entries, GetParam().entries);
    EXPECT_EQ(list->currentIndex(), 0);
    // The button follows the list: it can be pressed when there is a port and is disabled when
    // there is only the placeholder.
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("updateButton"))->isEnabled(),
              GetParam().updateEnabled);
}

const QString noPort = QStringLiteral("<No MIDI output port available>");

// Skipped devices still use up an index. In the mixed case devices 1, 3 and 4 are left out, so the
// entries carry 0, 2 and 5 and not 0, 1 and 2. In the last case each control character becomes one
// space, so the second name keeps a space at its end.
INSTANTIATE_TEST_SUITE_P(
    Devices, PortList,
    testing::Values(
        PortListCase{"NoDevice", {}, {{noPort, std::nullopt}}, false},
        PortListCase{"OnlySynthesizers",
                     {{"Synth 1", Technology::synthesizer}, {"Synth 2", Technology::synthesizer}},
                     {{noPort, std::nullopt}},
                     false},
        PortListCase{"MixedInServiceOrder",
                     {{"Out 1", Technology::hardwarePort},
                      {"Broken", Technology::hardwarePort, true},
                      {"Mapper", Technology::mapper},
                      {"Synth", Technology::synthesizer},
                      {"Other", Technology::other},
                      {"Out 2", Technology::hardwarePort}},
                     {{"Out 1", 0u}, {"Mapper", 2u}, {"Out 2", 5u}},
                     true},
        // Qt draws the text after a tab as a column of its own, out of sight in the list.
        PortListCase{"ControlCharactersInNamesAsSpaces",
                     {{"Quad\tMIDI 1", Technology::hardwarePort},
                      {"Quad\tMIDI\n2\x7f", Technology::hardwarePort}},
                     {{"Quad MIDI 1", 0u}, {"Quad MIDI 2 ", 1u}},
                     true}),
    [](const testing::TestParamInfo<PortListCase>& param) {
        return std::string(param.param.name);
    });

TEST(HelpFilePath, ReplacesOrAddsTheExtensionOfTheFileName)
{
    // The last dot of the file name alone marks the extension. The dot in the folder v1.2 stays as
    // it is, and updater.tar.bin loses .bin but keeps .tar.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Tools/Updater.exe", "C:/Tools/Updater.HLP"},
        {"/opt/tessaro/tessaro-updater", "/opt/tessaro/tessaro-updater.HLP"},
        {"/opt/v1.2/tessaro-updater", "/opt/v1.2/tessaro-updater.HLP"},
        {"/opt/updater.tar.bin", "/opt/updater.tar.HLP"},
    };
    for (const auto& [executable, help] : cases)
        EXPECT_EQ(HelpFilePathFor(QString::fromUtf8(executable)), QString::fromUtf8(help))
            << executable;
}

}  // namespace
