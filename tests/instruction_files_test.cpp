#include "help/instruction_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the program carries, read from the source tree rather than through the loader.
QByteArray SourcePage()
{
    return ReadFile(QStringLiteral(UPDATER_SOURCE_DIR "/resources/instructions.htm"));
}

QByteArray SourceLogo()
{
    return ReadFile(QStringLiteral(UPDATER_SOURCE_DIR "/resources/brenwick_logo.gif"));
}

struct NameCase {
    const char* helpFilePath;
    const char* pagePath;
    const char* logoPath;
};

class FileNames : public testing::TestWithParam<NameCase> {};

TEST_P(FileNames, PageAndLogoSitBesideTheExecutable)
{
    const NameCase& names = GetParam();
    PathBuffer pagePath;
    ASSERT_TRUE(InstructionPagePath(pagePath, names.helpFilePath));
    EXPECT_STREQ(pagePath, names.pagePath);
    PathBuffer logoPath;
    ASSERT_TRUE(LogoPath(logoPath, pagePath));
    EXPECT_STREQ(logoPath, names.logoPath);
}

INSTANTIATE_TEST_SUITE_P(
    HelpFilePaths, FileNames,
    testing::Values(NameCase{"/opt/tools/updater.HLP", "/opt/tools/updater.htm", "/opt/tools/brenwick_logo.gif"},
                    // Only the last component's extension is replaced.
                    NameCase{"/opt/v1.2/updater.bin.HLP", "/opt/v1.2/updater.bin.htm", "/opt/v1.2/brenwick_logo.gif"},
                    NameCase{"/opt/v1.2/updater", "/opt/v1.2/updater.htm", "/opt/v1.2/brenwick_logo.gif"},
                    NameCase{"/updater.HLP", "/updater.htm", "/brenwick_logo.gif"},
                    // A relative name keeps the logo beside it, not at the root.
                    NameCase{"updater.HLP", "updater.htm", "brenwick_logo.gif"}));

TEST(FileNames, PathsThatDoNotFitAreRefusedAndNotWrittenPast)
{
    const std::string longest(maxPath - 1, 'a');
    PathBuffer path;
    EXPECT_TRUE(CopyPath(path, longest.c_str()));
    EXPECT_FALSE(CopyPath(path, (longest + "a").c_str()));

    // A help path without an extension grows by ".htm", to the longest path that fits.
    PathBuffer pagePath;
    EXPECT_TRUE(InstructionPagePath(pagePath, ("/" + std::string(maxPath - 6, 'a')).c_str()));
    EXPECT_EQ(std::strlen(pagePath), maxPath - 1);
    const std::string help = "/" + std::string(maxPath - 5, 'a');
    EXPECT_FALSE(InstructionPagePath(pagePath, help.c_str()));
    EXPECT_STREQ(pagePath, help.c_str());

    // A short name deep down: the page fits, the logo beside it does not.
    const std::string page = "/" + std::string(maxPath - 1 - 7, 'd') + "/u.htm";
    ASSERT_EQ(page.size(), maxPath - 1);
    PathBuffer logoPath;
    EXPECT_FALSE(LogoPath(logoPath, page.c_str()));
}

// The pictures are drawn by our own encoders, so check that a real decoder reads them.
TEST(Pictures, DecodeAsTheKindAndSizeTheProgramCarries)
{
    QImageReader logo(QStringLiteral(":/10/132"));
    EXPECT_EQ(logo.format(), "gif");
    const QImage logoImage = logo.read();
    EXPECT_EQ(logoImage.size(), QSize(200, 50)) << logo.errorString().toStdString();
    EXPECT_TRUE(SourceLogo().startsWith("GIF89a"));

    QImageReader icon(QStringLiteral(":/14/128"), "ico");
    const QImage iconImage = icon.read();
    EXPECT_EQ(iconImage.size(), QSize(32, 32)) << icon.errorString().toStdString();
    // One image of 16 colours, 4 bits a pixel, as the icon's directory entry says.
    const QByteArray iconFile = ReadFile(QStringLiteral(UPDATER_SOURCE_DIR "/resources/icon_128.ico"));
    ASSERT_GE(iconFile.size(), 22);
    EXPECT_EQ(iconFile[4], 1);
    EXPECT_EQ(iconFile[8], 16);
    EXPECT_EQ(iconFile[12], 4);
    QSet<QRgb> colours;
    for (int y = 0; y < iconImage.height(); ++y) {
        for (int x = 0; x < iconImage.width(); ++x)
            colours.insert(iconImage.pixel(x, y) | 0xFF000000u);
    }
    EXPECT_LE(colours.size(), 16);
}

class WriteFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QByteArray PagePath() const { return QFile::encodeName(Path("updater.htm")); }

    QTemporaryDir dir;
};

TEST_F(WriteFiles, BothFilesAreTheResourcesByteForByteAndAreRewrittenEachTime)
{
    ASSERT_FALSE(SourcePage().isEmpty());
    ASSERT_FALSE(SourceLogo().isEmpty());
    ASSERT_EQ(WriteInstructionFiles(PagePath().constData()), WriteResult::written);
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Longer leftovers must be cut off, not just overwritten at the front.
    const QByteArray junk(16384, 'j');
    WriteFile(Path("updater.htm"), junk);
    WriteFile(Path("brenwick_logo.gif"), junk);
    ASSERT_EQ(WriteInstructionFiles(PagePath().constData()), WriteResult::written);
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

TEST_F(WriteFiles, PathLongerThanTheOldLimitOf260IsWritten)
{
    const QString deep = Path(std::string(150, 'd').c_str()) + "/" + QString(150, 'e');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QByteArray page = QFile::encodeName(deep + "/updater.htm");
    ASSERT_GT(page.size(), 260);
    ASSERT_EQ(WriteInstructionFiles(page.constData()), WriteResult::written);
    EXPECT_EQ(ReadFile(deep + "/updater.htm"), SourcePage());
    EXPECT_EQ(ReadFile(deep + "/brenwick_logo.gif"), SourceLogo());
}

// These failures hold for root as well, who may write into any directory.
TEST_F(WriteFiles, DirectoryThatIsAFileRefusesBeforeAnythingIsWritten)
{
    WriteFile(Path("tools"), "not a directory");
    const QByteArray page = QFile::encodeName(Path("tools/updater.htm"));
    EXPECT_EQ(WriteInstructionFiles(page.constData()), WriteResult::directoryRefused);
    EXPECT_EQ(ReadFile(Path("tools")), "not a directory");
    // So does one that is not there.
    const QByteArray missing = QFile::encodeName(Path("missing/updater.htm"));
    EXPECT_EQ(WriteInstructionFiles(missing.constData()), WriteResult::directoryRefused);
}

// Permissions do not stop root: then an ordinary user, in a child process, tries the same.
TEST_F(WriteFiles, DirectoryThisUserMayNotWriteIntoRefuses)
{
    const QByteArray directory = QFile::encodeName(dir.path());
    ASSERT_EQ(chmod(directory.constData(), 0555), 0);
    const QByteArray page = PagePath();
    if (geteuid() != 0) {
        EXPECT_EQ(WriteInstructionFiles(page.constData()), WriteResult::directoryRefused);
    } else {
        const uid_t nobody = 65534;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool refused =
                setgid(nobody) == 0 && setuid(nobody) == 0 &&
                WriteInstructionFiles(page.constData()) == WriteResult::directoryRefused;
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    ASSERT_EQ(chmod(directory.constData(), 0700), 0);
}

TEST_F(WriteFiles, PagePathThatIsADirectoryFailsAfterTheLogo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("updater.htm")));
    EXPECT_EQ(WriteInstructionFiles(PagePath().constData()), WriteResult::failed);
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    EXPECT_TRUE(QFileInfo(Path("updater.htm")).isDir());
}

struct LinkCase {
    const char* name;
    bool inPlaceOfPage;
    bool targetExists;
};

void PrintTo(const LinkCase& param, std::ostream* out) { *out << param.name; }

class PlantedLink : public WriteFiles, public testing::WithParamInterface<LinkCase> {};

// Someone who may write into the directory cannot make the program write elsewhere.
TEST_P(PlantedLink, FailsAndLeavesTheLinksTargetAlone)
{
    const bool inPlaceOfPage = GetParam().inPlaceOfPage;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    if (GetParam().targetExists)
        WriteFile(target, "target");
    const QString link = Path(inPlaceOfPage ? "updater.htm" : "brenwick_logo.gif");
    ASSERT_TRUE(QFile::link(target, link));
    if (!inPlaceOfPage)
        WriteFile(Path("updater.htm"), "old page");

    EXPECT_EQ(WriteInstructionFiles(PagePath().constData()), WriteResult::failed);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo::exists(target), GetParam().targetExists);
    if (GetParam().targetExists) {
        EXPECT_EQ(ReadFile(target), "target");
    }
    // The logo comes first: the page is left as it was, or written after the logo.
    if (inPlaceOfPage) {
        EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    } else {
        EXPECT_EQ(ReadFile(Path("updater.htm")), "old page");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlantedLink,
    testing::Values(LinkCase{"Page", true, true}, LinkCase{"Logo", false, true},
                    LinkCase{"DanglingPage", true, false}),
    [](const testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

// A file-size limit stands for a full disk: writes past it fail, for root too.
class FullDisk : public WriteFiles {
protected:
    void SetUp() override
    {
        WriteFiles::SetUp();
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    }

    void TearDown() override
    {
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
        std::signal(SIGXFSZ, previousHandler);
    }

    void LimitFileSize(qsizetype bytes)
    {
        rlimit limit = original;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    rlimit original{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(FullDisk, LogoThatCannotBeWrittenLeavesTheOldPageAlone)
{
    WriteFile(Path("updater.htm"), "old page");
    LimitFileSize(SourceLogo().size() / 2);
    EXPECT_EQ(WriteInstructionFiles(PagePath().constData()), WriteResult::failed);
    EXPECT_EQ(ReadFile(Path("updater.htm")), "old page");
}

TEST_F(FullDisk, PageThatCannotBeWrittenKeepsTheLogo)
{
    ASSERT_LT(SourceLogo().size(), SourcePage().size());
    LimitFileSize(SourceLogo().size());
    EXPECT_EQ(WriteInstructionFiles(PagePath().constData()), WriteResult::failed);
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

TEST_F(WriteFiles, LogoPathLongerThanTheSystemAllowsIsRefusedWithoutWritingAnything)
{
    // Real directories, so that a write at a cut-off name would show up. With a directory 10
    // characters short of the limit "/u.htm" fits and "/brenwick_logo.gif" does not.
    const std::size_t length = maxPath - 10;
    std::string deep = dir.path().toStdString();
    while (deep.size() < length)
        deep += "/" + std::string(std::clamp<std::size_t>(length - deep.size() - 1, 1, 200), 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string page = deep + "/u.htm";
    ASSERT_LT(page.size(), maxPath);
    ASSERT_GE(deep.size() + std::strlen("/brenwick_logo.gif"), maxPath);

    EXPECT_EQ(WriteInstructionFiles(page.c_str()), WriteResult::failed);
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

} // namespace
