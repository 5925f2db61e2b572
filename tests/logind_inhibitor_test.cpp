// The logind lock, against a mock logind on a private system bus (logind_inhibitor_test.sh),
// and without one.
#include "app/transfer_record.h"
#include "platform/keep_awake.h"

#include "support/scoped_environment.h"
#include "support/watchdog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

class LogindInhibitor : public testing::Test {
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

TEST_F(LogindInhibitor, IsHeldWhileItLivesAndReleasedAfter)
{
    const Watchdog watchdog(30s, "lock and release");
    std::unique_ptr<platform::KeepAwake> awake = platform::keepAwake();
    ASSERT_NE(awake, nullptr);
    // Asked once for all the checks below; the size check is fatal because held[0] needs an entry.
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
        TransferRecord record({"2.0.0.0", "f1.30"});
        record.Started("Unit MIDI 1", 1830);
        EXPECT_EQ(inhibitors().size(), 1u);
        record.Ended("Cancelled", FailureCause{});
        EXPECT_TRUE(released());
        // A second end with no transfer running has to be harmless, and the record must still take
        // the next start.
        record.Ended("Cancelled", FailureCause{});

        record.Started("Unit MIDI 1", 1830);
        EXPECT_EQ(inhibitors().size(), 1u);
    }
    // Started() had no Ended() this time, so it is the record's destructor that has to release the
    // lock.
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
        EXPECT_EQ(platform::keepAwake(), nullptr);
        const std::string printed = testing::internal::GetCapturedStderr();
        if (debugging) {
            // A match at position 0 means that the text starts with these words.
            EXPECT_EQ(printed.rfind("Keeping the system awake: ", 0), 0u) << printed;
            // The first line break is also the last character, so exactly one line was printed.
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
    }
    unsetenv(debugVariable);
}

}  // namespace
