#include "help/show_instructions.h"
#include "support/message_box_answerer.h"
#include "support/opened_pages.h"
#include "support/watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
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

// Sets an environment variable, or unsets it for nullopt, while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* variable, const std::optional<QByteArray>& value)
        : name(variable),
          saved(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable))
                                                    : std::nullopt)
    {
        Set(value);
    }
    ~ScopedEnvironment() { Set(saved); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    const char* name;
    std::optional<QByteArray> saved;
};

class ShowInstructions : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A program directory that nobody can write into, root included: a plain file.
    void MakeReadOnlyProgramDirectory() const
    {
        QFile blocker(Path("bin"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    void Show(const char* helpFile) { help::ShowInstructions(owner, Path(helpFile)); }

    // Asks for the instructions, answers the failure box, and checks that the page was not
    // opened before the box had been closed.
    void ShowAndExpectFailure(const char* helpFile)
    {
        const std::size_t openedBefore = opened.urls.size();
        std::size_t openedWhileBoxOpen = 0;
        MessageBoxAnswerer user({{QMessageBox::Critical, "Failed to create HTML file.",
                                  "Instructions...", QMessageBox::Ok, QMessageBox::Ok,
                                  [&] { openedWhileBoxOpen = opened.urls.size(); }}});
        Show(helpFile);
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(openedWhileBoxOpen, openedBefore);
    }

    std::vector<QUrl> Opened(const QString& page) const { return {QUrl::fromLocalFile(page)}; }

    Watchdog watchdog{20s, "show instructions test"};
    QTemporaryDir dir;
    QWidget owner;
    OpenedPages opened;
};

TEST_F(ShowInstructions, WritesBothFilesBesideTheProgramAndOpensThePageEachTime)
{
    const ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(Path("cache")));
    MessageBoxAnswerer noBoxes({});
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        QFile::remove(Path("tessaro-updater.htm"));
        QFile::remove(Path("brenwick_logo.gif"));
        Show("tessaro-updater.HLP");
        EXPECT_EQ(ReadFile(Path("tessaro-updater.htm")), Resource(":/23/131"));
        EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
        EXPECT_EQ(opened.urls.size(), static_cast<std::size_t>(request));
        EXPECT_EQ(opened.urls.back(), QUrl::fromLocalFile(Path("tessaro-updater.htm")));
    }
    EXPECT_FALSE(QFileInfo::exists(Path("cache")));
}

TEST_F(ShowInstructions, PageThatCannotBeWrittenGivesTheBoxThenStillOpensIt)
{
    const ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(Path("cache")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tessaro-updater.htm")));
    ShowAndExpectFailure("tessaro-updater.HLP");
    EXPECT_EQ(opened.urls, Opened(Path("tessaro-updater.htm")));
    // The logo came first and stays; the program's directory takes files, so the cache
    // directory is not used.
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), Resource(":/10/132"));
    EXPECT_FALSE(QFileInfo::exists(Path("cache")));
}

TEST_F(ShowInstructions, LinkInThePlaceOfAFileGivesTheBoxAndIsNotFollowed)
{
    const ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(Path("cache")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(Path("elsewhere/logo"), Path("brenwick_logo.gif")));
    ShowAndExpectFailure("tessaro-updater.HLP");
    EXPECT_EQ(opened.urls, Opened(Path("tessaro-updater.htm")));
    EXPECT_TRUE(QDir(Path("elsewhere")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path("cache")));
}

struct CacheCase {
    const char* name;
    std::optional<QByteArray> cacheHome;
    std::optional<QByteArray> home;
    // Relative to the test's directory: the cache directory that the files go into, and
    // the directories that had to be created for it.
    const char* cacheDirectory;
    std::vector<const char*> created;
};

void PrintTo(const CacheCase& param, std::ostream* out) { *out << param.name; }

class ReadOnlyInstall : public ShowInstructions, public testing::WithParamInterface<CacheCase> {
protected:
    // A variable's value that names a path in the test's directory.
    std::optional<QByteArray> InTestDirectory(const std::optional<QByteArray>& value) const
    {
        if (!value || !value->startsWith('/'))
            return value;
        return QFile::encodeName(dir.path()) + *value;
    }
};

TEST_P(ReadOnlyInstall, WritesTheSameFilesIntoTheCacheDirectoryAndOpensThatPage)
{
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", InTestDirectory(GetParam().cacheHome));
    const ScopedEnvironment home("HOME", InTestDirectory(GetParam().home));
    MakeReadOnlyProgramDirectory();
    MessageBoxAnswerer noBoxes({});
    Show("bin/tessaro-updater.HLP");

    const QString cache = Path(GetParam().cacheDirectory);
    EXPECT_EQ(ReadFile(cache + "/tessaro-updater.htm"), Resource(":/23/131"));
    EXPECT_EQ(ReadFile(cache + "/brenwick_logo.gif"), Resource(":/10/132"));
    EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
              2);
    EXPECT_EQ(opened.urls, Opened(cache + "/tessaro-updater.htm"));
    for (const char* created : GetParam().created) {
        EXPECT_EQ(QFileInfo(Path(created)).permissions() & 0x7777,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                      QFile::WriteUser | QFile::ExeUser)
            << created;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ReadOnlyInstall,
    testing::Values(CacheCase{"CacheHome",
                              "/xdg",
                              "/home",
                              "xdg/tessaro-updater",
                              {"xdg/tessaro-updater"}},
                    CacheCase{"CacheHomeWithMissingParents",
                              "/xdg/a/b",
                              std::nullopt,
                              "xdg/a/b/tessaro-updater",
                              {"xdg", "xdg/a", "xdg/a/b", "xdg/a/b/tessaro-updater"}},
                    CacheCase{"HomeWhenCacheHomeIsUnset",
                              std::nullopt,
                              "/home",
                              "home/.cache/tessaro-updater",
                              {"home", "home/.cache", "home/.cache/tessaro-updater"}},
                    // Relative paths are not meant to be used there.
                    CacheCase{"HomeWhenCacheHomeIsRelative",
                              "relative",
                              "/home",
                              "home/.cache/tessaro-updater",
                              {"home/.cache/tessaro-updater"}},
                    CacheCase{"HomeWhenCacheHomeIsEmpty", "", "/home",
                              "home/.cache/tessaro-updater", {}}),
    [](const testing::TestParamInfo<CacheCase>& param) { return std::string(param.param.name); });

TEST_F(ShowInstructions, ReadOnlyInstallWithNoUsableCacheDirectoryGivesTheBox)
{
    MakeReadOnlyProgramDirectory();
    {
        SCOPED_TRACE("cache directory under a file");
        const ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(Path("bin/cache")));
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
    }
    {
        SCOPED_TRACE("no cache directory and no home");
        const ScopedEnvironment cache("XDG_CACHE_HOME", std::nullopt);
        const ScopedEnvironment home("HOME", std::nullopt);
        ShowAndExpectFailure("bin/tessaro-updater.HLP");
    }
    // There is no page anywhere: the one beside the program is asked for.
    EXPECT_EQ(opened.urls,
              std::vector<QUrl>(2, QUrl::fromLocalFile(Path("bin/tessaro-updater.htm"))));
}

TEST_F(ShowInstructions, HelpPathLongerThanTheSystemAllowsGivesTheBoxAndOpensNothing)
{
    const std::string name(PATH_MAX, 'u');
    ShowAndExpectFailure((name + ".HLP").c_str());
    EXPECT_TRUE(opened.urls.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
