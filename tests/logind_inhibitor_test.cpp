// The logind lock, against a mock logind on a private system bus (logind_inhibitor_test.sh),
// stand-ins that answer late, never or with a refusal, a bus that never answers, and without
// a bus; the update window at Update against each.
#include "app/transfer_record.h"
#include "app/updater_dlg.h"
#include "platform/keep_awake.h"
#include "support/simulated_output.h"

#include "support/message_box_answerer.h"
#include "support/scoped_environment.h"
#include "support/watchdog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* debugVariable = "TESSARO_UPDATER_DEBUG";

// One entry of logind's ListInhibitors reply, a D-Bus structure of four strings and two unsigned
// 32-bit numbers.
struct Inhibitor {
    QString what, who, why, mode;
    quint32 uid = 0, pid = 0;
};

// D-Bus structures carry no field names, so the values must be taken out in the order and with the
// types that logind sends.
const QDBusArgument& operator>>(const QDBusArgument& argument, Inhibitor& inhibitor)
{
    argument.beginStructure();
    argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >>
        inhibitor.uid >> inhibitor.pid;
    argument.endStructure();
    return argument;
}

// The tests send no Inhibitor, but qDBusRegisterMetaType needs this operator too: Qt derives the
// type's D-Bus signature, (ssssuu), from what it writes.
QDBusArgument& operator<<(QDBusArgument& argument, const Inhibitor& inhibitor)
{
    argument.beginStructure();
    argument << inhibitor.what << inhibitor.who << inhibitor.why << inhibitor.mode << inhibitor.uid
             << inhibitor.pid;
    argument.endStructure();
    return argument;
}

}  // namespace

// The macro specialises a Qt template, which has to happen at global scope; hence the unnamed
// namespace ends above and opens again below.
Q_DECLARE_METATYPE(Inhibitor)

namespace {

std::vector<Inhibitor> inhibitors()
{
    // Both types have to be known before the reply is converted, the list as well as its element.
    // Registering them again on each call does no harm.
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
    const QDBusMessage list =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "ListInhibitors");
    const QDBusReply<QList<Inhibitor>> reply = QDBusConnection::systemBus().call(list);
    EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    const QList<Inhibitor> listed = reply.value();
    return {listed.begin(), listed.end()};
}

// The mock lets a lock go when it sees its descriptor close, on its own time.
bool released()
{
    // qWaitFor keeps the event loop running between its looks at the list, and gives false if a
    // lock is still there after 10 seconds.
    return QTest::qWaitFor([] { return inhibitors().empty(); }, 10000);
}

// What the asking thread made of the answer, once it has one.
std::string Answered(const platform::KeepAwake& awake)
{
    const std::string asked = "asked, no answer yet";
    EXPECT_TRUE(QTest::qWaitFor([&] { return awake.State() != asked; }, 30000));
    return awake.State();
}

// A logind on the bus: the script's mock or one of its stand-ins.
class OnTheBus : public testing::Test {
protected:
    // Starts each test from a bus with logind's name on it and no lock, so that a count of 1 later
    // can only be the test's own.
    void SetUp() override
    {
        const Watchdog watchdog(20s, "mock logind on the bus");
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return QDBusConnection::systemBus().interface()->isServiceRegistered(
                    "org.freedesktop.login1");
            },
            15000));
        ASSERT_TRUE(inhibitors().empty());
    }
};

using LogindInhibitor = OnTheBus;

TEST_F(LogindInhibitor, IsHeldWhileItLivesAndReleasedAfter)
{
    const Watchdog watchdog(30s, "lock and release");
    std::unique_ptr<platform::KeepAwake> awake = platform::keepAwake();
    ASSERT_NE(awake, nullptr);
    EXPECT_EQ(Answered(*awake), "held");
    const std::vector<Inhibitor> held = inhibitors();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].what, "sleep:idle");
    EXPECT_EQ(held[0].who, "Tessaro updater");
    EXPECT_EQ(held[0].why, "A Tessaro unit is being updated");
    EXPECT_EQ(held[0].mode, "block");

    awake.reset();
    EXPECT_TRUE(released());
    // And again, for the next Update.
    awake = platform::keepAwake();
    ASSERT_NE(awake, nullptr);
    EXPECT_EQ(Answered(*awake), "held");
    EXPECT_EQ(inhibitors().size(), 1u);
    awake.reset();
    EXPECT_TRUE(released());
}

TEST_F(LogindInhibitor, GoesWithAKilledProcess)
{
    const Watchdog watchdog(40s, "killed holder");
    QProcess holder;
    // Runs this same test program again with only the holder test in it. The lock has to be in
    // another process, since the kill must end it without any destructor: the kernel alone closes
    // the descriptor.
    holder.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=*DISABLED_HoldUntilKilled"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([] { return inhibitors().size() == 1; }, 15000));
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_TRUE(released());
}

// The window's record of a transfer holds the lock from the start to the end, whatever the end.
TEST_F(LogindInhibitor, ATransferRecordHoldsItFromStartToEnd)
{
    const Watchdog watchdog(30s, "transfer record");
    QTemporaryDir state;
    const ScopedEnvironment history("XDG_STATE_HOME", state.path());
    {
        const TransferOutcome cancelled{TransferEnd::cancelled, {}, {}};
        TransferRecord record({"1.2", "2.0.0.0", "f1.30"});
        record.Started("Unit MIDI 1", 1830);
        EXPECT_TRUE(QTest::qWaitFor([] { return inhibitors().size() == 1; }, 10000));
        record.Ended(cancelled);
        EXPECT_TRUE(released());
        record.Ended(cancelled);

        record.Started("Unit MIDI 1", 1830);
        EXPECT_TRUE(QTest::qWaitFor([] { return inhibitors().size() == 1; }, 10000));
    }
    EXPECT_TRUE(released()) << "a window that goes ends its transfer's lock";
}

// Run by GoesWithAKilledProcess in a process of its own.
TEST(LogindHolder, DISABLED_HoldUntilKilled)
{
    const Watchdog watchdog(30s, "holder never killed");
    const std::unique_ptr<platform::KeepAwake> awake = platform::keepAwake();
    ASSERT_NE(awake, nullptr);
    // Longer than the 15 seconds in which the parent looks for the lock, so the kill finds it
    // still held.
    std::this_thread::sleep_for(60s);
}

// No bus, or a bus without logind: no lock, and the transfer runs as before.
TEST(NoLogind, GivesNoLockAndOneLineOnlyWhenDebugging)
{
    const Watchdog watchdog(10s, "no logind");
    for (const bool debugging : {false, true}) {
        if (debugging)
            setenv(debugVariable, "1", 1);
        else
            unsetenv(debugVariable);
        testing::internal::CaptureStderr();
        const std::unique_ptr<platform::KeepAwake> awake = platform::keepAwake();
        const std::string state = Answered(*awake);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(state.rfind("no system bus: ", 0) == 0 || state.rfind("no logind: ", 0) == 0)
            << state;
        if (debugging) {
            EXPECT_EQ(printed, "Keeping the system awake: " + state + "\n");
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
    }
    unsetenv(debugVariable);
}

const QString completeText =
    QStringLiteral("Update Complete!\n\nThe Tessaro display should soon change from\n"
                   "the download progress screen to the Firmware menu.\n"
                   "If this does not occur within 1 minute, retry the update.\n");

// The box at the end of a transfer, answered OK after `whileOpen`.
ExpectedBox CompletionBox(std::function<void()> whileOpen)
{
    return {QMessageBox::Information, completeText,    QStringLiteral("Transmission complete..."),
            QMessageBox::Ok,          QMessageBox::Ok, std::move(whileOpen)};
}

// The window with a transfer of about 10 s on the real clock, longer than the late logind takes.
class WindowAtUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state.isValid());
        ASSERT_TRUE(helpDir.isValid());
        dlg = std::make_unique<UpdaterDlg>(midi, helpDir.filePath(QStringLiteral("updater.HLP")));
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    QPushButton* UpdateButton() const
    {
        return dlg->findChild<QPushButton*>(QStringLiteral("updateButton"));
    }

    // Presses Update from inside the window's event loop and runs that loop until `until`
    // holds: the longest the loop went without getting to its events meanwhile.
    std::chrono::milliseconds UpdateAndWatch(const std::function<bool()>& until)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QEventLoop loop;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start(1);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (until())
                loop.quit();
        });
        check.start(20);
        QTimer::singleShot(0, UpdateButton(), &QPushButton::click);
        QTimer::singleShot(40'000, &loop, &QEventLoop::quit);
        last = clock.elapsed();
        loop.exec();
        EXPECT_TRUE(until()) << "not within 40 s";
        return std::chrono::milliseconds(longest);
    }

    // The awake field of the history's outcome line.
    std::string AwakeField() const
    {
        QFile log(state.filePath(QStringLiteral("tessaro-updater/updates.log")));
        if (!log.open(QIODevice::ReadOnly))
            return "no history";
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains(" outcome "))
                return line.mid(line.indexOf(" awake=") + 7).toStdString();
        return "no outcome line";
    }

    // Runs a whole update: the window never stalls for more than a frame or so at Update or
    // after, and the first chunk's pause is its wire time, whenever logind answers.
    void ExpectAWholeUpdate(const std::string& awake)
    {
        bool ended = false;
        MessageBoxAnswerer answerer({CompletionBox([&] { ended = true; })}, 40s);
        const std::chrono::milliseconds stall = UpdateAndWatch([&] { return ended; });
        EXPECT_TRUE(answerer.finished());
        ExpectSteady(stall);
        EXPECT_EQ(AwakeField(), "\"" + awake + "\"");
    }

    void ExpectSteady(std::chrono::milliseconds stall)
    {
        std::printf("longest stall of the window from Update on: %lld ms\n",
                    static_cast<long long>(stall.count()));
        EXPECT_LT(stall, 250ms);
        const auto queued = midi.queued();
        ASSERT_GE(queued.size(), 2u);
        // 32 bytes at 320 us a byte, then the unit's pause to get ready, on a clock of whole
        // milliseconds.
        const std::uint64_t pause = queued[1].microseconds - queued[0].microseconds;
        const std::uint64_t expected = SYXTransmitter::firstChunkPause * 1000 + 32 * 320;
        EXPECT_GE(pause + 1'000, expected);
        EXPECT_LT(pause, expected + 100'000) << "the transfer waited for the lock";
    }

    Watchdog watchdog{60s, "window at Update"};
    QTemporaryDir state;
    const ScopedEnvironment history{"XDG_STATE_HOME", state.path()};
    QTemporaryDir helpDir;
    midi::SimulatedOutputService midi{{{"Unit MIDI 1"}}};
    std::unique_ptr<UpdaterDlg> dlg;
};

// logind answers 5 s after Update: the transfer has long started, and keeps the lock from then
// to its end.
class LateLogind : public WindowAtUpdate {
protected:
    void SetUp() override
    {
        WaitForLogind();
        WindowAtUpdate::SetUp();
    }
    static void WaitForLogind()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return QDBusConnection::systemBus().interface()->isServiceRegistered(
                    "org.freedesktop.login1");
            },
            15000));
    }
};

TEST_F(LateLogind, TheLockComesDuringTheTransferAndIsKeptToItsEnd)
{
    bool releasedAtEnd = false;
    MessageBoxAnswerer answerer({CompletionBox([&] { releasedAtEnd = released(); })}, 40s);
    const std::chrono::milliseconds stall = UpdateAndWatch([] { return inhibitors().size() == 1; });
    EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Cancel")) << "still sending";
    EXPECT_GT(midi.queued().size(), 10u) << "sent while logind had not answered";
    ExpectSteady(stall);

    ASSERT_TRUE(answerer.finished());
    EXPECT_TRUE(releasedAtEnd) << "released when the transfer ended";
    EXPECT_EQ(AwakeField(), "\"held\"");
}

// Two asked for at once: the one whose transfer ended before logind answered is let go as soon
// as its lock comes (it is answered first), the other is kept.
using LateLogindLocks = OnTheBus;

TEST_F(LateLogindLocks, ALockThatComesAfterItsTransferEndedIsLetGo)
{
    const Watchdog watchdog(30s, "late locks");
    std::unique_ptr<platform::KeepAwake> ended = platform::keepAwake();
    const std::unique_ptr<platform::KeepAwake> running = platform::keepAwake();
    ended.reset();
    EXPECT_EQ(Answered(*running), "held");
    EXPECT_TRUE(QTest::qWaitFor([] { return inhibitors().size() == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(inhibitors().size(), 1u);
}

using MuteLogind = LateLogind;

TEST_F(MuteLogind, TheTransferRunsWithoutTheLock)
{
    ExpectAWholeUpdate("asked, no answer yet");
}

using RefusingLogind = LateLogind;

TEST_F(RefusingLogind, TheRefusalIsRecorded)
{
    ExpectAWholeUpdate("refused: Access denied");
}

using MuteBus = WindowAtUpdate;

TEST_F(MuteBus, TheTransferRunsWithoutTheLock)
{
    ExpectAWholeUpdate("asked, no answer yet");
}

// Run by the next test in a process of its own.
TEST(MuteBusAsker, DISABLED_AsksAndEnds)
{
    const std::unique_ptr<platform::KeepAwake> awake = platform::keepAwake();
}

TEST(MuteBusExit, TheProcessEndsWhileTheLockIsStillAskedFor)
{
    const Watchdog watchdog(20s, "exit with a mute bus");
    QProcess asker;
    asker.setProcessChannelMode(QProcess::ForwardedChannels);
    asker.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=*DISABLED_AsksAndEnds"});
    ASSERT_TRUE(asker.waitForStarted());
    // Far less than the time the asking thread would wait for the bus.
    EXPECT_TRUE(asker.waitForFinished(5000));
    EXPECT_EQ(asker.exitCode(), 0);
}

}  // namespace
