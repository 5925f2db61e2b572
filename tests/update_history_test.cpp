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

#ifndef _WIN32
#include "support/watchdog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#endif

namespace {

// `text`, padded with dots to `width` bytes with its newline.
std::string PaddedLine(const std::string& text, int width)
{
    return text + " " + std::string(static_cast<std::size_t>(width) - text.size() - 2, '.') + "\n";
}

// Where the state directory goes: on Windows the local application data folder.
#ifdef _WIN32
constexpr const char* stateVariable = "LOCALAPPDATA";
#else
constexpr const char* stateVariable = "XDG_STATE_HOME";
#endif

const HistoryVersions versions{"1.2", "2.0.0.0", "f1.30"};
constexpr std::int64_t pid = 4242;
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
    EXPECT_EQ(HistoryStartLine(at, versions, pid, "Unit MIDI 1", 380'452),
              "2026-12-18T23:40:01+0100 start program=\"1.2\" build=\"2.0.0.0\" "
              "image=\"f1.30\" pid=4242 port=\"Unit MIDI 1\" bytes=380452");
    EXPECT_EQ(HistoryOutcomeLine(at, versions, pid, "Failed to transmit MIDI data", Unplugged(),
                                 "refused: Access denied"),
              "2026-12-18T23:40:01+0100 outcome \"Failed to transmit MIDI data\" "
              "program=\"1.2\" build=\"2.0.0.0\" image=\"f1.30\" pid=4242 "
              "port=\"Unit MIDI 1\" address=\"24:0\" device=\"hw:2,0,0\" path=\"raw MIDI\" "
              "bytes=123456/380452 duration=45.067s step=write result=65537 system=-19 "
              "\"No such device\" awake=\"refused: Access denied\"");
    FailureCause done;
    done.detail.port = {"Unit MIDI 1", "24:0", "", "sequencer"};
    done.delivered = done.total = 380'452;
    done.elapsedMs = 137'005;
    EXPECT_EQ(HistoryOutcomeLine(at, versions, pid, "Update complete", done, "held"),
              "2026-12-18T23:40:01+0100 outcome \"Update complete\" program=\"1.2\" "
              "build=\"2.0.0.0\" image=\"f1.30\" pid=4242 port=\"Unit MIDI 1\" "
              "address=\"24:0\" device=\"\" path=\"sequencer\" bytes=380452/380452 "
              "duration=137.005s awake=\"held\"");
    // Where the backend gives them, the port's stack and a note, quoted like every text.
    FailureCause held;
    held.step = TransferStep::open;
    held.result = midi::errorAllocated;
    held.detail = {{"Unit", "1", "", "WinMM", "Windows MIDI Services"},
                   {4, "in use"},
                   "held by \"another\" transfer"};
    held.total = 380'452;
    EXPECT_EQ(HistoryOutcomeLine(at, versions, pid, "Failed to open MIDI output", held, "none"),
              "2026-12-18T23:40:01+0100 outcome \"Failed to open MIDI output\" program=\"1.2\" "
              "build=\"2.0.0.0\" image=\"f1.30\" pid=4242 port=\"Unit\" address=\"1\" "
              "device=\"\" path=\"WinMM\" stack=\"Windows MIDI Services\" bytes=0/380452 "
              "duration=0.000s step=open result=4 system=4 \"in use\" "
              "note=\"held by \\\"another\\\" transfer\" awake=\"none\"");
}

TEST(UpdateHistory, ANameCannotBreakTheLine)
{
    EXPECT_EQ(HistoryStartLine(at, versions, pid, "Unit \"A\"\\\nstart\x7F", 1),
              "2026-12-18T23:40:01+0100 start program=\"1.2\" build=\"2.0.0.0\" "
              "image=\"f1.30\" pid=4242 port=\"Unit \\\"A\\\"\\\\\\x0Astart\\x7F\" bytes=1");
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

    // A history of `count` lines of `width` bytes each, its newline included.
    void Prefill(int count, int width) const
    {
        ASSERT_TRUE(QDir().mkpath(Path("state/tessaro-updater")));
        QFile log(LogPath());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        for (int k = 0; k < count; ++k)
            log.write(PaddedLine("old " + std::to_string(k), width).c_str());
    }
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

TEST_F(HistoryFile, ALineLongerThanTheBoundReplacesTheHistoryWithItself)
{
    Prefill(10, 100);
    const std::string longest(historyLimit + 10, 'x');
    ASSERT_TRUE(AppendToHistory(longest));
    EXPECT_EQ(Lines(), (std::vector<std::string>{longest, ""}));
    ASSERT_TRUE(AppendToHistory("next"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"next", ""}));
}

#ifndef _WIN32
// The writers below are this binary again, run by the tests with these variables set.
constexpr const char* writerVariable = "HISTORY_WRITER";       // its name in its lines
constexpr const char* countVariable = "HISTORY_WRITER_LINES";  // 0: until it is killed

TEST(HistoryWriter, DISABLED_AppendsItsLines)
{
    const std::string name = qEnvironmentVariable(writerVariable).toStdString();
    const int count = qEnvironmentVariableIntValue(countVariable);
    for (int k = 0; count == 0 || k < count; ++k)
        ASSERT_TRUE(AppendToHistory(PaddedLine(name + " " + std::to_string(k), 100).substr(0, 99)));
}

std::unique_ptr<QProcess> StartWriter(const std::string& name, int count)
{
    auto writer = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(writerVariable, QString::fromStdString(name));
    environment.insert(countVariable, QString::number(count));
    writer->setProcessEnvironment(environment);
    writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer->start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=HistoryWriter.*"});
    EXPECT_TRUE(writer->waitForStarted());
    return writer;
}

// The numbers of the lines of `name` in `lines`, in their order there.
std::vector<int> Numbers(const std::vector<std::string>& lines, const std::string& name)
{
    std::vector<int> numbers;
    for (const std::string& line : lines)
        if (line.rfind(name + " ", 0) == 0)
            numbers.push_back(std::stoi(line.substr(name.size() + 1)));
    return numbers;
}

// Every line whole: one of the writers', or of those there before. Only a writer killed in
// the middle of its write may leave the start of its line after the last, which the next
// writer removes.
void ExpectWholeLines(const std::vector<std::string>& lines, bool killed = false)
{
    ASSERT_FALSE(lines.empty());
    if (!killed) {
        EXPECT_EQ(lines.back(), "") << "the last line ends in its newline";
    }
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        EXPECT_EQ(lines[k].size(), 99u) << "line " << k << ": " << lines[k];
        EXPECT_EQ(lines[k].back(), '.') << "line " << k << ": " << lines[k];
    }
}

// From `first` on, each number once and in order.
void ExpectRun(const std::vector<int>& numbers, int first, int last, const char* whose)
{
    std::vector<int> expected;
    for (int k = first; k <= last; ++k)
        expected.push_back(k);
    EXPECT_EQ(numbers, expected) << whose;
}

// Four programs at once, on a history that has to be trimmed meanwhile and on one that has
// not: nothing that any of them wrote is lost, and of the older lines only the oldest go.
TEST_F(HistoryFile, WritersAtOnceLoseNoLine)
{
    const Watchdog watchdog(std::chrono::seconds(60), "writers at once");
    constexpr int writers = 4;
    constexpr int each = 60;
    for (const int before : {150, 600}) {
        SCOPED_TRACE(before);
        Prefill(before, 100);
        std::vector<std::unique_ptr<QProcess>> running;
        for (int w = 0; w < writers; ++w)
            running.push_back(StartWriter("writer" + std::to_string(w), each));
        for (const auto& writer : running) {
            ASSERT_TRUE(writer->waitForFinished(50'000));
            EXPECT_EQ(writer->exitCode(), 0);
        }
        const std::vector<std::string> lines = Lines();
        ExpectWholeLines(lines);
        for (int w = 0; w < writers; ++w)
            ExpectRun(Numbers(lines, "writer" + std::to_string(w)), 0, each - 1, "every line");
        const std::vector<int> old = Numbers(lines, "old");
        ASSERT_FALSE(old.empty());
        ExpectRun(old, old.front(), before - 1, "the newest older lines");
        // As much as fits: a line less than the bound at most.
        const qint64 written = (before + writers * each) * 100;
        EXPECT_GE(QFileInfo(LogPath()).size(),
                  std::min(written, static_cast<qint64>(historyLimit) - 100));
        EXPECT_LE(QFileInfo(LogPath()).size(), static_cast<qint64>(historyLimit));
    }
}

// A writer killed at any moment, also while it trims: the history is still there, whole.
TEST_F(HistoryFile, AWriterKilledAtAnyMomentLeavesTheHistory)
{
    const Watchdog watchdog(std::chrono::seconds(90), "killed writers");
    Prefill(700, 100);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "round" + std::to_string(round);
        const std::unique_ptr<QProcess> writer = StartWriter(name, 0);
        // Once it writes, a random moment later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Numbers(Lines(), name).empty(); }, 20'000));
        std::this_thread::sleep_for(
            std::chrono::microseconds(QRandomGenerator::global()->bounded(20'000)));
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished());
        const std::vector<std::string> lines = Lines();
        ExpectWholeLines(lines, true);
        EXPECT_GT(QFileInfo(LogPath()).size(), static_cast<qint64>(historyLimit) - 200);
        if (round > 0) {
            EXPECT_FALSE(Numbers(lines, "round" + std::to_string(round - 1)).empty());
        }
    }
}

// A disk that takes only part of a line: none of it stays, and the next line starts a line.
TEST_F(HistoryFile, ALineThatDoesNotFitLeavesNoPartOfItself)
{
    Prefill(20, 100);
    const qint64 before = QFileInfo(LogPath()).size();
    const std::vector<std::string> old = Lines();
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit full{static_cast<rlim_t>(before + 40), limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool appended = AppendToHistory(std::string(98, 'c'));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &saved, nullptr), 0);

    EXPECT_FALSE(appended);
    EXPECT_EQ(Lines(), old);
    ASSERT_TRUE(AppendToHistory("next"));
    std::vector<std::string> expected = old;
    expected.back() = "next";
    expected.push_back("");
    EXPECT_EQ(Lines(), expected);
}
#endif

}  // namespace
