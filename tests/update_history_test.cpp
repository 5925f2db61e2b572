// The update history: its lines, its bound, and a history that cannot be written.
#include "app/update_history.h"

#include "support/case_name.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Where the state directory goes: on Windows the local application data folder.
#ifdef _WIN32
constexpr const char* stateVariable = "LOCALAPPDATA";
#else
constexpr const char* stateVariable = "XDG_STATE_HOME";
#endif

// These values recur in the expected lines below, the first as program and the second as image.
const HistoryVersions versions{"2.0.0.0", "f1.30"};
constexpr const char* at = "2026-12-18T23:40:01+0100";

// A failure with each field set that the outcome line prints, so that one comparison covers the
// whole format. The detail holds the port first, as name, address, device and path, and then the
// system's code with its text.
FailureCause Unplugged()
{
    FailureCause cause;
    cause.step = TransferStep::write;
    cause.result = midi::errorDeviceGone;
    cause.detail = {{"Unit MIDI 1", "24:0", "hw:2,0,0", "raw MIDI"}, {-ENODEV, "No such device"}};
    cause.delivered = 123'456;
    cause.total = 380'452;
    cause.elapsedMs = 45'067;
    return cause;
}

TEST(UpdateHistory, LinesNameTheTransferAndWhyItEnded)
{
    // The digit separators are only source notation: 380'452 must come out as 380452, with no
    // grouping.
    EXPECT_EQ(HistoryStartLine(at, versions, "Unit MIDI 1", 380'452),
              "2026-12-18T23:40:01+0100 start program=\"2.0.0.0\" image=\"f1.30\" "
              "port=\"Unit MIDI 1\" bytes=380452");
    // Delivered and total become bytes=123456/380452, and 45'067 ms becomes 45.067s. The code is
    // stored negated, so ENODEV, which is 19, shows as system=-19.
    EXPECT_EQ(HistoryOutcomeLine(at, versions, "Failed to transmit MIDI data", Unplugged()),
              "2026-12-18T23:40:01+0100 outcome \"Failed to transmit MIDI data\" "
              "program=\"2.0.0.0\" image=\"f1.30\" port=\"Unit MIDI 1\" address=\"24:0\" "
              "device=\"hw:2,0,0\" path=\"raw MIDI\" bytes=123456/380452 duration=45.067s "
              "step=write result=65537 system=-19 \"No such device\"");
    // No step is set here, and the expected line stops after the duration: step, result and system
    // belong to failures. 137'005 ms must keep its zeros and read 137.005s.
    FailureCause done;
    done.detail.port = {"Unit MIDI 1", "24:0", "", "sequencer"};
    done.delivered = done.total = 380'452;
    done.elapsedMs = 137'005;
    EXPECT_EQ(HistoryOutcomeLine(at, versions, "Update complete", done),
              "2026-12-18T23:40:01+0100 outcome \"Update complete\" program=\"2.0.0.0\" "
              "image=\"f1.30\" port=\"Unit MIDI 1\" address=\"24:0\" device=\"\" "
              "path=\"sequencer\" bytes=380452/380452 duration=137.005s");
}

TEST(UpdateHistory, ANameCannotBreakTheLine)
{
    // Quotes and backslashes gain a backslash, while the newline and 0x7F become \x0A and \x7F. A
    // raw newline would split the entry in two, and the second half would begin with the word
    // start like a genuine one.
    EXPECT_EQ(HistoryStartLine(at, versions, "Unit \"A\"\\\nstart\x7F", 1),
              "2026-12-18T23:40:01+0100 start program=\"2.0.0.0\" image=\"f1.30\" "
              "port=\"Unit \\\"A\\\"\\\\\\x0Astart\\x7F\" bytes=1");
}

TEST(UpdateHistory, TimeIsLocalWithItsOffset)
{
    const std::string now = HistoryTime();
    // Date and time take 19 characters and the offset five, as in 2026-12-18T23:40:01 followed by
    // +0100. The sign is therefore at index 19 and the T at index 10.
    ASSERT_EQ(now.size(), 24u) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_TRUE(now[19] == '+' || now[19] == '-') << now;
#ifndef _WIN32
    // The offset made by hand is the one the C library knows.
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    char zone[8];
    // %z writes a sign and four digits, which fit in the eight bytes with the terminator. strftime
    // returns 0 when the result does not fit, and the buffer must not be read then.
    ASSERT_GT(std::strftime(zone, sizeof zone, "%z", &local), 0u);
    EXPECT_EQ(now.substr(19), zone);
#endif
}

// Gives each test a temporary folder and points the state variable into it, so the history of
// whoever runs the tests is not touched.
class HistoryFile : public testing::Test {
protected:
    // The base folder is there, as a user's local application data folder always is.
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("state")));
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString LogPath() const { return Path("state/tessaro-updater/updates.log"); }

    // Reads the log split at newlines. The newline that ends the last entry produces one more,
    // blank element, so the newest entry is the last but one. A file that cannot be opened gives
    // no elements at all.
    std::vector<std::string> Lines() const
    {
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        std::vector<std::string> lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            lines.push_back(line.toStdString());
        return lines;
    }

    // Must stay above state, whose initializer calls Path and so reads dir. Destruction runs the
    // other way round: the environment override goes before the folder does.
    QTemporaryDir dir;
    const ScopedEnvironment state{stateVariable, Path("state")};
};

TEST_F(HistoryFile, TakesLinesInOrderInAFolderOfTheUsersOwn)
{
    ASSERT_TRUE(AppendToHistory("first"));
    ASSERT_TRUE(AppendToHistory("second"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second", ""}));
#ifndef _WIN32
    // Qt keeps permissions in hex digits, group in the second lowest and others in the lowest, so
    // 0x0077 covers read, write and execute for both.
    EXPECT_EQ(QFileInfo(Path("state/tessaro-updater")).permissions() & 0x0077, 0)
        << "nobody else may read it";
#endif
}

TEST_F(HistoryFile, KeepsToItsBoundByDroppingTheOldestWholeLines)
{
    ASSERT_TRUE(QDir().mkpath(Path("state/tessaro-updater")));
    QFile log(LogPath());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    std::string old;
    // The lines are 91 to 94 bytes long with their newline, about 280,000 bytes in all. Their
    // numbers show afterwards which ones were kept.
    for (int k = 0; k < 3000; ++k)
        old += "old line " + std::to_string(k) + std::string(80, '.') + "\n";
    ASSERT_GT(old.size(), 2 * historyLimit);
    log.write(old.data(), static_cast<qint64>(old.size()));
    // Closing flushes the buffered text, so the call below meets the whole file.
    log.close();

    ASSERT_TRUE(AppendToHistory("newest"));
    EXPECT_LE(QFileInfo(LogPath()).size(), static_cast<qint64>(historyLimit));
    // Dropping whole lines may leave a gap of up to one line, at most 94 bytes here. The 200 allow
    // for that and still catch a trim that throws away far more than it must.
    EXPECT_GT(QFileInfo(LogPath()).size(), static_cast<qint64>(historyLimit) - 200);
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "newest");
    EXPECT_EQ(lines[lines.size() - 3], "old line 2999" + std::string(80, '.'));
    // rfind with position 0 tests for a prefix. A cut in the middle of a line would leave a front
    // element that does not begin with "old line ".
    EXPECT_EQ(lines.front().rfind("old line ", 0), 0u) << "a whole line: " << lines.front();
}

// None of these stops an update: the call only says it could not write.
struct UnwritableCase {
    const char* name;
    std::optional<const char*> stateHome;  // relative to the test's folder
    std::optional<const char*> home;       // on POSIX, where the state folder defaults to
    const char* inTheWay;                  // made a directory first, relative likewise
};

class UnwritableHistory : public HistoryFile, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableHistory, IsRefusedWithoutFailing)
{
    const UnwritableCase& tested = GetParam();
    // A plain file where a folder must go stops root too.
    QFile file(Path("file"));
    // Opening for writing creates the file, which the cases then use as a parent folder or as the
    // home.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    if (tested.inTheWay[0] != '\0') {
        ASSERT_TRUE(QDir().mkpath(Path(tested.inTheWay)));
    }
    // Puts relative values under the test's folder and leaves those that begin with a slash as
    // they are. nullopt is passed on as nullopt, so a case can tell no value from a path.
    const auto inTest = [&](const std::optional<const char*>& value) -> std::optional<QString> {
        if (!value)
            return std::nullopt;
        return **value == '/' ? QString(*value) : Path(*value);
    };
    // Overrides the value the fixture has already set. Being local, both overrides end before the
    // fixture's own does.
    const ScopedEnvironment stateHome(stateVariable, inTest(tested.stateHome));
    const ScopedEnvironment home("HOME", inTest(tested.home));
    EXPECT_FALSE(AppendToHistory("a line"));
}

// The first two cases put a plain file where a parent folder is needed, the third gives neither
// variable a value, and the last has a directory where the log itself belongs.
INSTANTIATE_TEST_SUITE_P(
    Places, UnwritableHistory,
    testing::Values(UnwritableCase{"stateFolderUnderAFile", "file/state", "home", ""},
                    UnwritableCase{"homeIsAFile", std::nullopt, "file", ""},
                    UnwritableCase{"noHomeAndNoStateFolder", std::nullopt, std::nullopt, ""},
                    UnwritableCase{"aFolderInTheLogsPlace", "state", "home",
                                   "state/tessaro-updater/updates.log"}),
    caseName<UnwritableCase>);

#ifndef _WIN32
TEST_F(HistoryFile, ALinkInTheLogsPlaceIsReplacedNotFollowed)
{
    ASSERT_TRUE(QDir().mkpath(Path("state/tessaro-updater")));
    QFile target(Path("elsewhere"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("kept\n");
    target.close();
    // Creates the link at the log's path, pointing to the file elsewhere.
    ASSERT_TRUE(QFile::link(Path("elsewhere"), LogPath()));
    ASSERT_TRUE(AppendToHistory("line"));
    // The linked file's text must not be carried into the new log either, so the appended line
    // stands alone.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"line", ""}));
    EXPECT_FALSE(QFileInfo(LogPath()).isSymLink());
    QFile kept(Path("elsewhere"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept\n");
}
#endif

}  // namespace
