/*
 * Runs help::ShowInstructions in a temporary directory and compares the page and the logo that it
 * writes with the program's embedded resources. The fixture records the pages opened and supplies
 * the two common courses: a failure box with nothing opened, and a program folder that takes no
 * files, where both go to the cache directory. Tests steer the call through the environment, the
 * list of installed directories, and whatever they put in a file's or directory's place
 * beforehand. Parameterized suites repeat the cache course for different variables and for
 * leftovers of earlier runs.
 */
#include "help/show_instructions.h"
#include "support/message_box_answerer.h"
#include "support/opened_pages.h"
#include "support/scoped_environment.h"
#include "support/watchdog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Mode 0700.
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// A file that cannot be opened reads as empty, so one that was never written differs from any
// resource that holds bytes.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paths that start with \":/\" name files in Qt's resource system, which QFile reads like files on
// disk.
QByteArray Resource(const char* path)
{
    return ReadFile(QString::fromUtf8(path));
}

// GoogleTest builds a new fixture for each test, so each begins with an empty directory and no
// opened pages.
class ShowInstructions : public testing::Test {
protected:
    // A fatal failure here keeps the test's body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The names are UTF-8, since some of the cache cases hold letters outside ASCII.
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A program directory that nobody can write into, root included: a plain file.
    void MakeReadOnlyProgramDirectory() const
    {
        // Nothing can be created below a plain file, whatever the user's rights; a directory
        // without write permission would not stop root.
        QFile blocker(Path("bin"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    // No test creates the .HLP file itself: its path only tells the call where the program is.
    void Show(const char* helpFile, const QStringList& installed = {})
    {
        help::ShowInstructions(owner, Path(helpFile), installed);
    }

    // Asks for the instructions, answers the failure box, and checks that nothing was opened:
    // no page was written.
    void ShowAndExpectFailure(const char* helpFile)
    {
        // Set up before the call, because the box comes up inside it; finished() afterwards tells
        // whether it did.
        MessageBoxAnswerer user({{QMessageBox::Critical, "Failed to create HTML file.",
                                  "Instructions...", QMessageBox::Ok, QMessageBox::Ok}});
        Show(helpFile);
        EXPECT_TRUE(user.finished());
        EXPECT_TRUE(opened.urls.empty());
    }

    // Comparing the whole list, not just its last entry, also catches a page that was opened
    // twice.
    std::vector<QUrl> Opened(const QString& page) const { return {QUrl::fromLocalFile(page)}; }

    // Asks for the instructions where the program's folder takes no files, and checks that
    // both went into `cache` without a box and that page was opened.
    void ShowFromReadOnlyInstall(const QString& cache)
    {
        MakeReadOnlyProgramDirectory();
        // An empty list of expected boxes: this course must succeed without asking the user
        // anything.
        MessageBoxAnswerer noBoxes({});
        Show("bin/tessaro-updater.HLP");
        EXPECT_EQ(ReadFile(cache + "/tessaro-updater.htm"), Resource(":/23/131"));
        EXPECT_EQ(ReadFile(cache + "/brenwick_logo.gif"), Resource(":/10/132"));
        EXPECT_EQ(opened.urls, Opened(cache + "/tessaro-updater.htm"));
    }

    // Declared first, so it is built before the other members and destroyed after them, and their
    // setup and cleanup fall within its time too.
    Watchdog watchdog{20s, "show instructions test"};
    QTemporaryDir dir;
    QWidget owner;
    OpenedPages opened;
};

TEST_F(ShowInstructions, WritesBothFilesBesideTheProgramAndOpensThePageEachTime)
{
    const ScopedEnvironment cache("XDG_CACHE_HOME", Path("cache"));
    MessageBoxAnswerer noBoxes({});
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        // Without the removal the second request could pass on the first one's files. In the first
        // round there is nothing to remove, and the result is ignored.
        QFile::remove(Path("tessaro-updater.htm"));
        QFile::remove(Path("brenwick_logo.gif"));
        Show("tessaro-updater.HLP");
        EXPECT_EQ(ReadFile(Path("tessaro-updater.htm")), Resource(":/23/131"));
        EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
        // One more page for each request: 1 after the first, 2 after the second.
        EXPECT_EQ(opened.urls.size(), static_cast<std::size_t>(request));
        EXPECT_EQ(opened.urls.back(), QUrl::fromLocalFile(Path("tessaro-updater.htm")));
    }
    // The program's folder took the files, so the cache directory must not even have been created.
    EXPECT_FALSE(QFileInfo::exists(Path("cache")));
}

TEST_F(ShowInstructions, PageThatCannotBeWrittenGivesTheBoxAndOpensNothing)
{
    const ScopedEnvironment cache("XDG_CACHE_HOME", Path("cache"));
    // A directory with the page's name cannot be opened for writing, not even by root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tessaro-updater.htm")));
    ShowAndExpectFailure("tessaro-updater.HLP");
    // The logo came first and stays; the program's directory takes files, so the cache
    // directory is not used.
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
    EXPECT_FALSE(QFileInfo::exists(Path("cache")));
}

TEST_F(ShowInstructions, LinkInThePlaceOfAFileGivesTheBoxAndIsNotFollowed)
{
    const ScopedEnvironment cache("XDG_CACHE_HOME", Path("cache"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    // The link's target does not exist. Writing through the link would create it, which the look
    // into `elsewhere` below would show.
    ASSERT_TRUE(QFile::link(Path("elsewhere/logo"), Path("brenwick_logo.gif")));
    ShowAndExpectFailure("tessaro-updater.HLP");
    EXPECT_TRUE(QDir(Path("elsewhere")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path("cache")));
}

using Environment = std::vector<std::pair<const char*, std::optional<QString>>>;

// The variables that name the cache directory, each for the test's lifetime.
class ScopedVariables {
public:
    explicit ScopedVariables(const Environment& environment)
    {
        // A value of nullopt stands for a variable that is not set, which differs from one set to
        // an empty string.
        for (const auto& [name, value] : environment)
            variables.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

private:
    // Held by pointer, so that the vector can grow without copying or moving a ScopedEnvironment.
    std::vector<std::unique_ptr<ScopedEnvironment>> variables;
};

// One environment and the place where the files must end up. The name becomes part of the test's
// name, so it may hold only letters and digits.
struct CacheCase {
    const char* name;
    // Values that start with '/' name a path in the test's directory.
    Environment environment;
    // Relative to the test's directory: the cache directory that the files go into, and
    // the directories that had to be created for it.
    const char* cacheDirectory;
    // Each of these must have owner-only permissions afterwards; an empty list leaves the
    // permissions unchecked.
    std::vector<const char*> created;
};

// GoogleTest finds this by argument-dependent lookup, so it prints a case by name instead of as
// raw bytes.
void PrintTo(const CacheCase& param, std::ostream* out)
{
    *out << param.name;
}

class ReadOnlyInstall : public ShowInstructions, public testing::WithParamInterface<CacheCase> {
protected:
    // The cases are built before any temporary directory exists, so their paths are completed
    // here: \"/xdg\" becomes the test's directory plus \"/xdg\", while \"relative\", an empty
    // value and nullopt stay as they are. It works on a copy, as the parameter is shared and
    // const.
    Environment InTestDirectory(const Environment& environment) const
    {
        Environment inTest = environment;
        for (auto& [name, value] : inTest) {
            if (value && value->startsWith('/'))
                value = QDir::toNativeSeparators(dir.path() + *value);
        }
        return inTest;
    }
};

// The variables must be in place before the call and stay until the end of the test.
TEST_P(ReadOnlyInstall, WritesTheSameFilesIntoTheCacheDirectoryAndOpensThatPage)
{
    const ScopedVariables variables(InTestDirectory(GetParam().environment));
    const QString cache = Path(GetParam().cacheDirectory);
#ifdef _WIN32
    // The local application data folder is the system's; only the program's own is made.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache).path()));
#endif
    ShowFromReadOnlyInstall(cache);
    // Just the page and the logo: counting hidden entries as well shows that no temporary file
    // stayed behind.
    EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
              2);
    for (const char* created : GetParam().created) {
        // Qt keeps one hex digit each for owner, current user, group and others. Mode 0700 thus
        // reads 0x7700, while 0755 would read 0x7755 and fail.
        EXPECT_EQ(QFileInfo(Path(created)).permissions() & 0x7777, ownerOnly) << created;
    }
}

#ifdef _WIN32
// Names outside the system's ANSI code page, in a user's profile.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ReadOnlyInstall,
    testing::Values(CacheCase{"Lukasz",
                              {{"LOCALAPPDATA", QString::fromUtf8("/Users/Łukasz/AppData/Local")}},
                              "Users/Łukasz/AppData/Local/tessaro-updater",
                              {}},
                    CacheCase{"Dmitry",
                              {{"LOCALAPPDATA", QString::fromUtf8("/Users/Дмитрий/AppData/Local")}},
                              "Users/Дмитрий/AppData/Local/tessaro-updater",
                              {}}),
    [](const testing::TestParamInfo<CacheCase>& param) { return std::string(param.param.name); });
#else
// XDG_CACHE_HOME wins over HOME when it holds an absolute path; unset, relative or empty, it gives
// way to .cache under HOME. In the case with missing parents, \"/xdg/a/b\" needs four new
// directories, and each one has to be private, not just the last.
INSTANTIATE_TEST_SUITE_P(
    Variables, ReadOnlyInstall,
    testing::Values(CacheCase{"CacheHome",
                              {{"XDG_CACHE_HOME", "/xdg"}, {"HOME", "/home"}},
                              "xdg/tessaro-updater",
                              {"xdg/tessaro-updater"}},
                    CacheCase{"CacheHomeWithMissingParents",
                              {{"XDG_CACHE_HOME", "/xdg/a/b"}, {"HOME", std::nullopt}},
                              "xdg/a/b/tessaro-updater",
                              {"xdg", "xdg/a", "xdg/a/b", "xdg/a/b/tessaro-updater"}},
                    CacheCase{"HomeWhenCacheHomeIsUnset",
                              {{"XDG_CACHE_HOME", std::nullopt}, {"HOME", "/home"}},
                              "home/.cache/tessaro-updater",
                              {"home", "home/.cache", "home/.cache/tessaro-updater"}},
                    // Relative paths are not meant to be used there.
                    CacheCase{"HomeWhenCacheHomeIsRelative",
                              {{"XDG_CACHE_HOME", "relative"}, {"HOME", "/home"}},
                              "home/.cache/tessaro-updater",
                              {"home/.cache/tessaro-updater"}},
                    CacheCase{"HomeWhenCacheHomeIsEmpty",
                              {{"XDG_CACHE_HOME", ""}, {"HOME", "/home"}},
                              "home/.cache/tessaro-updater",
                              {}}),
    [](const testing::TestParamInfo<CacheCase>& param) { return std::string(param.param.name); });
#endif

#ifdef _WIN32
// Windows names the user's local application data folder here, and the program's own directory
// goes below it.
constexpr const char* cacheVariable = "LOCALAPPDATA";
#else
// On other systems this is the variable of the XDG base directory convention.
constexpr const char* cacheVariable = "XDG_CACHE_HOME";
#endif

// Three ways to lose the fallback, each in a block of its own so that its variables end with it.
// `bin` stays a plain file throughout, so the program's folder is never an option.
TEST_F(ShowInstructions, ReadOnlyInstallWithNoUsableCacheDirectoryGivesTheBox)
{
    MakeReadOnlyProgramDirectory();
    {
        SCOPED_TRACE("cache directory under a file");
        // `bin` is a plain file, so no directory can be made below it.
        const ScopedEnvironment cache(cacheVariable, Path("bin/cache"));
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
    }
    {
        SCOPED_TRACE("no cache directory and no home");
        const ScopedEnvironment cache(cacheVariable, std::nullopt);
        // HOME has to go as well, or the cache directory would be looked for under it.
        const ScopedEnvironment home("HOME", std::nullopt);
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
    }
    {
        SCOPED_TRACE("a file in the place of the program's own directory");
        const ScopedEnvironment cache(cacheVariable, Path("local"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("local")));
        // The base directory is fine here, but a file has the name of the directory that has to be
        // made in it.
        QFile file(Path("local/tessaro-updater"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
        // The file must still be there and empty: it was neither replaced nor written to.
        EXPECT_EQ(QFileInfo(file).size(), 0);
    }
}

// A program folder whose name the ANSI code page cannot spell: the files still go beside it.
TEST_F(ShowInstructions, ProgramFolderWithNamesInAnyLanguage)
{
    const QString folder = Path("Łukasz Дмитрий");
    ASSERT_TRUE(QDir().mkpath(folder));
    MessageBoxAnswerer noBoxes({});
    // Called directly, because `folder` is already a full path and Show() takes names relative to
    // the test's directory.
    help::ShowInstructions(owner, folder + "/tessaro-updater.HLP", {});
    EXPECT_EQ(ReadFile(folder + "/tessaro-updater.htm"), Resource(":/23/131"));
    EXPECT_EQ(ReadFile(folder + "/brenwick_logo.gif"), Resource(":/10/132"));
    EXPECT_EQ(opened.urls, Opened(folder + "/tessaro-updater.htm"));
}

// Run from the install's program folder, even by root, who may write there: the files go
// to the user's cache, and nothing is left in the system's folder.
TEST_F(ShowInstructions, InstalledProgramUsesTheCacheDirectory)
{
    const ScopedEnvironment cache(cacheVariable, Path("cache"));
    ASSERT_TRUE(QDir().mkpath(Path("cache")));
    // This folder can be written to, so only the list of installed directories can send the files
    // elsewhere.
    ASSERT_TRUE(QDir().mkpath(Path("usr/bin")));
    MessageBoxAnswerer noBoxes({});
    // The program's folder comes second in the list, so a look at the first entry alone would miss
    // it.
    Show("usr/bin/tessaro-updater.HLP", {Path("elsewhere"), Path("usr/bin")});
    EXPECT_EQ(ReadFile(Path("cache/tessaro-updater/tessaro-updater.htm")), Resource(":/23/131"));
    EXPECT_EQ(opened.urls, Opened(Path("cache/tessaro-updater/tessaro-updater.htm")));
    EXPECT_TRUE(QDir(Path("usr/bin")).isEmpty());
#ifndef _WIN32
    // The build's own install prefix, and the package's.
    const QStringList installed = help::InstalledProgramDirectories();
    EXPECT_TRUE(installed.contains(QStringLiteral(INSTALLED_PROGRAM_DIRECTORY)))
        << installed.join(' ').toStdString();
    EXPECT_TRUE(installed.contains(QStringLiteral("/usr/bin")))
        << installed.join(' ').toStdString();
#endif
}

// What is in a file's place when the instructions are asked for. FIFOs and symbolic links are left
// to the systems that have mkfifo.
enum class Leftover {
    readOnlyPage,
#ifndef _WIN32
    fifoAsLogo,
    linkAsPage,
#endif
};

struct LeftoverCase {
    const char* name;
    Leftover leftover;
};

void PrintTo(const LeftoverCase& param, std::ostream* out)
{
    *out << param.name;
}

// Needs no members of its own; it only joins the fixture to the parameter.
class LeftInTheCacheDirectory : public ShowInstructions,
                                public testing::WithParamInterface<LeftoverCase> {};

// The cache directory is the program's own: whatever an earlier run or the user left in a
// file's place is replaced. A read-only page stops only an ordinary user (on Windows, a
// read-only file anyone), a FIFO and a link root too.
TEST_P(LeftInTheCacheDirectory, IsReplaced)
{
    const ScopedEnvironment cacheHome(cacheVariable, Path("xdg"));
    const QString cache = Path("xdg/tessaro-updater");
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
    switch (GetParam().leftover) {
    case Leftover::readOnlyPage: {
        QFile page(cache + "/tessaro-updater.htm");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        // Text unlike the resource, so a page that was left as it was fails the comparison.
        page.write("stale page");
        page.close();
        // Set after the writing. Opening the page to write would now fail for an ordinary user,
        // but on POSIX systems replacing it needs only write permission on the directory.
        ASSERT_TRUE(page.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    }
#ifndef _WIN32
    case Leftover::fifoAsLogo:
        // Opening a FIFO to write normally waits for a reader, and there is none, so it has to be
        // replaced without such an open.
        ASSERT_EQ(mkfifo(QFile::encodeName(cache + "/brenwick_logo.gif").constData(), 0666), 0);
        break;
    case Leftover::linkAsPage:
        // Again a link to a file that does not exist, in a directory that must stay empty.
        ASSERT_TRUE(QFile::link(Path("elsewhere/page"), cache + "/tessaro-updater.htm"));
        break;
#endif
    }
    ShowFromReadOnlyInstall(cache);
    // ReadFile() follows links, so the comparison of contents would also pass for a page written
    // through the link. This check and the next rule that out.
    EXPECT_FALSE(QFileInfo(cache + "/tessaro-updater.htm").isSymLink());
    EXPECT_TRUE(QDir(Path("elsewhere")).isEmpty());
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Leftovers, LeftInTheCacheDirectory,
                         testing::Values(LeftoverCase{"ReadOnlyPage", Leftover::readOnlyPage}),
                         [](const testing::TestParamInfo<LeftoverCase>& param) {
                             return std::string(param.param.name);
                         });
#else
// The page and the logo are both covered, since either may have something in its place.
INSTANTIATE_TEST_SUITE_P(Leftovers, LeftInTheCacheDirectory,
                         testing::Values(LeftoverCase{"ReadOnlyPage", Leftover::readOnlyPage},
                                         LeftoverCase{"FifoAsLogo", Leftover::fifoAsLogo},
                                         LeftoverCase{"LinkAsPage", Leftover::linkAsPage}),
                         [](const testing::TestParamInfo<LeftoverCase>& param) {
                             return std::string(param.param.name);
                         });
#endif

#ifndef _WIN32
// What the desktop offers offscreen: no opener at all, as without xdg-utils.
TEST_F(ShowInstructions, PageThatCannotBeOpenedIsShownByItsPath)
{
    // Without a handler for file URLs, Qt turns to the platform to open the page, and offscreen
    // that fails.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    MessageBoxAnswerer user(
        {{QMessageBox::Information,
          "No program could be started to show the instructions page. Open it in a web "
          "browser:\n\n" +
              Path("tessaro-updater.htm"),
          "Instructions...", QMessageBox::Ok, QMessageBox::Ok}});
    // Failing to open the page is not failing to write it: the box is only information, and the
    // page must be complete at the path it names.
    Show("tessaro-updater.HLP");
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadFile(Path("tessaro-updater.htm")), Resource(":/23/131"));
}

// A FIFO must never hold the window up: mkfifo, and nobody reads it.
TEST_F(ShowInstructions, FifoInThePlaceOfAFileGivesTheBoxAtOnce)
{
    // The logo is written before the page, so the first round stops at the logo and the second
    // gets past it to the page.
    for (const char* name : {"brenwick_logo.gif", "tessaro-updater.htm"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkfifo(QFile::encodeName(Path(name)).constData(), 0666), 0);
        ShowAndExpectFailure("tessaro-updater.HLP");
        // Beside the program, unlike in the cache directory, what is in a file's place stays
        // there.
        EXPECT_TRUE(QFileInfo(Path(name)).exists());
        // Removed so that the next round meets only its own FIFO.
        ASSERT_TRUE(QFile::remove(Path(name)));
    }
}

// Only a directory of this user's is the program's own; it is kept readable by them alone.
TEST_F(ShowInstructions, CacheDirectoryThatIsNotThisUsersOwnGivesTheBox)
{
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", Path("xdg"));
    const QString cache = Path("xdg/tessaro-updater");
    ASSERT_TRUE(QDir().mkpath(Path("xdg")));
    ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
    MakeReadOnlyProgramDirectory();
    {
        SCOPED_TRACE("a link to a directory elsewhere");
        // The link leads to a directory of this same user's, so it is the link itself that must be
        // refused.
        ASSERT_TRUE(QFile::link(Path("elsewhere"), cache));
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
        EXPECT_TRUE(QDir(Path("elsewhere")).isEmpty());
        // Removes the link, not the directory it leads to, and frees the name for the next block.
        ASSERT_TRUE(QFile::remove(cache));
    }
    // Giving a directory to another user normally takes root, so an ordinary user's run leaves
    // this part out.
    if (geteuid() == 0) {
        SCOPED_TRACE("another user's directory");
        ASSERT_TRUE(QDir().mkdir(cache));
        ASSERT_EQ(chown(QFile::encodeName(cache).constData(), 65534, 65534), 0);
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
        // Root could have written here all the same, so an empty directory shows that the owner
        // was checked first.
        EXPECT_TRUE(QDir(cache).isEmpty());
    }
}

TEST_F(ShowInstructions, OwnCacheDirectoryOthersCanSeeIntoIsMadePrivate)
{
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", Path("xdg"));
    const QString cache = Path("xdg/tessaro-updater");
    ASSERT_TRUE(QDir().mkpath(cache));
    // Set with chmod because the umask would take bits away from a mode given at creation.
    ASSERT_EQ(chmod(QFile::encodeName(cache).constData(), 0777), 0);
    ShowFromReadOnlyInstall(cache);
    // The existing directory is tightened from 0777 to 0700 and then used, not refused.
    EXPECT_EQ(QFileInfo(cache).permissions() & 0x7777, ownerOnly);
}
#endif

TEST_F(ShowInstructions, HelpPathLongerThanTheSystemAllowsGivesTheBoxAndOpensNothing)
{
    // PATH_MAX includes the closing null, so this name is too long even before the directory and
    // \".HLP\" are added.
    const std::string name(PATH_MAX, 'u');
    ShowAndExpectFailure((name + ".HLP").c_str());
    EXPECT_TRUE(opened.urls.empty());
    // Not even the logo, which is written first, may be there.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
