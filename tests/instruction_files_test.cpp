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

#include <algorithm>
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

    // A help path without an extension grows by ".htm": 255 characters fit, 256 do not.
    PathBuffer pagePath;
    EXPECT_TRUE(InstructionPagePath(pagePath, ("/" + std::string(254, 'a')).c_str()));
    EXPECT_EQ(std::strlen(pagePath), maxPath - 1);
    const std::string help = "/" + std::string(255, 'a');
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
    ASSERT_TRUE(WriteInstructionFiles(PagePath().constData()));
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Longer leftovers must be cut off, not just overwritten at the front.
    const QByteArray junk(16384, 'j');
    WriteFile(Path("updater.htm"), junk);
    WriteFile(Path("brenwick_logo.gif"), junk);
    ASSERT_TRUE(WriteInstructionFiles(PagePath().constData()));
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

// These failures hold for root as well, who may write into any directory.
TEST_F(WriteFiles, DirectoryThatIsAFileFailsBeforeAnythingIsWritten)
{
    WriteFile(Path("tools"), "not a directory");
    const QByteArray page = QFile::encodeName(Path("tools/updater.htm"));
    EXPECT_FALSE(WriteInstructionFiles(page.constData()));
    EXPECT_EQ(ReadFile(Path("tools")), "not a directory");
}

TEST_F(WriteFiles, PagePathThatIsADirectoryFailsAfterTheLogo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("updater.htm")));
    EXPECT_FALSE(WriteInstructionFiles(PagePath().constData()));
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    EXPECT_TRUE(QFileInfo(Path("updater.htm")).isDir());
}

class FullDisk : public WriteFiles {
protected:
    void SetUp() override
    {
        WriteFiles::SetUp();
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            GTEST_SKIP() << "no /dev/full to stand for a full disk";
    }

    // The named file becomes one that accepts no bytes.
    void MakeFull(const char* name) const
    {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), Path(name)));
    }
};

TEST_F(FullDisk, LogoThatCannotBeWrittenLeavesTheOldPageAlone)
{
    WriteFile(Path("updater.htm"), "old page");
    MakeFull("brenwick_logo.gif");
    EXPECT_FALSE(WriteInstructionFiles(PagePath().constData()));
    EXPECT_EQ(ReadFile(Path("updater.htm")), "old page");
}

TEST_F(FullDisk, PageThatCannotBeWrittenKeepsTheLogo)
{
    MakeFull("updater.htm");
    EXPECT_FALSE(WriteInstructionFiles(PagePath().constData()));
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

TEST_F(WriteFiles, LogoPathTooLongIsRefusedWithoutWritingAnything)
{
    // Real directories, so that a write at a cut-off name would show up. With a directory of
    // 250 characters "/u.htm" fits and "/brenwick_logo.gif" does not.
    std::string deep = dir.path().toStdString();
    while (deep.size() < 250)
        deep += "/" + std::string(std::clamp<std::size_t>(250 - deep.size() - 1, 1, 200), 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string page = deep + "/u.htm";
    ASSERT_LT(page.size(), maxPath);
    ASSERT_GE(deep.size() + std::strlen("/brenwick_logo.gif"), maxPath);

    EXPECT_FALSE(WriteInstructionFiles(page.c_str()));
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

} // namespace
