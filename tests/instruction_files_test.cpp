/*
 * Tests the code that writes the program's instruction page and its logo as files next to each
 * other. The path of the page is derived from the help file's path, and the logo's from the
 * page's. WriteInstructionFiles refuses a directory it cannot write into, then writes the logo and
 * after it the page, which is why a failed logo leaves an old page as it was. The fixtures build
 * on one temporary directory and put obstacles into it: missing permissions, links, FIFOs,
 * directories and a file-size limit. Results are compared with the source tree's resources, byte
 * for byte.
 */
#include "help/instruction_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QTemporaryDir>

#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

using namespace std::chrono_literals;

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a
// comparison of two results proves something only if one is known to have bytes.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros return from the function they stand in. A failed one ends
// only this helper; the calling test runs on, already marked as failed.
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

// In "/opt/v1.2/updater" the last dot of the whole path belongs to a directory; taking it for an
// extension would give "/opt/v1.htm".
INSTANTIATE_TEST_SUITE_P(
    HelpFilePaths, FileNames,
    testing::Values(NameCase{"/opt/tools/updater.HLP", "/opt/tools/updater.htm",
                             "/opt/tools/brenwick_logo.gif"},
                    // Only the last component's extension is replaced.
                    NameCase{"/opt/v1.2/updater.bin.HLP", "/opt/v1.2/updater.bin.htm",
                             "/opt/v1.2/brenwick_logo.gif"},
                    NameCase{"/opt/v1.2/updater", "/opt/v1.2/updater.htm",
                             "/opt/v1.2/brenwick_logo.gif"},
                    NameCase{"/updater.HLP", "/updater.htm", "/brenwick_logo.gif"},
                    // A relative name keeps the logo beside it, not at the root.
                    NameCase{"updater.HLP", "updater.htm", "brenwick_logo.gif"}));

TEST(FileNames, PathsThatDoNotFitAreRefusedAndNotWrittenPast)
{
    // maxPath counts the closing NUL, so maxPath - 1 characters just fit and one more does not.
    const std::string longest(maxPath - 1, 'a');
    PathBuffer path;
    EXPECT_TRUE(CopyPath(path, longest.c_str()));
    EXPECT_FALSE(CopyPath(path, (longest + "a").c_str()));

    // A help path without an extension grows by ".htm", to the longest path that fits.
    PathBuffer pagePath;
    // The slash and maxPath - 6 letters make maxPath - 5 characters, and ".htm" brings them to
    // maxPath - 1.
    EXPECT_TRUE(InstructionPagePath(pagePath, ("/" + std::string(maxPath - 6, 'a')).c_str()));
    EXPECT_EQ(std::strlen(pagePath), maxPath - 1);
    // One letter more would need maxPath characters and leave no room for the NUL. The refused
    // call leaves the help path itself in the buffer, without a cut-off extension.
    const std::string help = "/" + std::string(maxPath - 5, 'a');
    EXPECT_FALSE(InstructionPagePath(pagePath, help.c_str()));
    EXPECT_STREQ(pagePath, help.c_str());

    // A short name deep down: the page fits, the logo beside it does not.
    const std::string page = "/" + std::string(maxPath - 1 - 7, 'd') + "/u.htm";
    // The directory part has maxPath - 7 characters. "/u.htm" adds 6 and fits;
    // "/brenwick_logo.gif" adds 18 and ends 11 past maxPath.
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

    // Every size the icon is drawn at, in full colour: a transparent corner, an opaque middle.
    QImageReader icon(QStringLiteral(":/14/128"), "ico");
    // The sizes are collected in the file's order, so the comparison at the end also fails on a
    // missing, extra or moved image.
    QList<QSize> sizes;
    for (int index = 0; index < icon.imageCount(); ++index) {
        ASSERT_TRUE(icon.jumpToImage(index));
        const QImage image = icon.read();
        ASSERT_FALSE(image.isNull()) << index << ": " << icon.errorString().toStdString();
        sizes.push_back(image.size());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << index;
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << index;
    }
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {256, 256}}));
}

class WriteFiles : public testing::Test {
protected:
    // An invalid QTemporaryDir gives empty paths, so the test must not go on without a valid one.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The array is returned by value: its constData() may go straight into a call, which ends
    // before the temporary does, but must not be kept.
    QByteArray PagePath() const { return QFile::encodeName(Path("updater.htm")); }

    QTemporaryDir dir;
};

TEST_F(WriteFiles, BothFilesAreTheResourcesByteForByteAndAreRewrittenEachTime)
{
    ASSERT_FALSE(SourcePage().isEmpty());
    ASSERT_FALSE(SourceLogo().isEmpty());
    ASSERT_EQ(WriteInstructionFiles(PagePath().constData(), ExistingFile::truncate),
              WriteResult::written);
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Longer leftovers must be cut off, not just overwritten at the front.
    const QByteArray junk(16384, 'j');
    WriteFile(Path("updater.htm"), junk);
    WriteFile(Path("brenwick_logo.gif"), junk);
    ASSERT_EQ(WriteInstructionFiles(PagePath().constData(), ExistingFile::truncate),
              WriteResult::written);
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

TEST_F(WriteFiles, PathOfMoreThan260BytesIsWritten)
{
    // Two components of 150 characters pass 260 together, while each stays below the 255 bytes
    // that common file systems allow for one name.
    const QString deep = Path(std::string(150, 'd').c_str()) + "/" + QString(150, 'e');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QByteArray page = QFile::encodeName(deep + "/updater.htm");
    ASSERT_GT(page.size(), 260);
    ASSERT_EQ(WriteInstructionFiles(page.constData(), ExistingFile::truncate),
              WriteResult::written);
    EXPECT_EQ(ReadFile(deep + "/updater.htm"), SourcePage());
    EXPECT_EQ(ReadFile(deep + "/brenwick_logo.gif"), SourceLogo());
}

// These failures hold for root as well, who may write into any directory.
TEST_F(WriteFiles, DirectoryThatIsAFileRefusesBeforeAnythingIsWritten)
{
    WriteFile(Path("tools"), "not a directory");
    const QByteArray page = QFile::encodeName(Path("tools/updater.htm"));
    EXPECT_EQ(WriteInstructionFiles(page.constData(), ExistingFile::truncate),
              WriteResult::directoryRefused);
    EXPECT_EQ(ReadFile(Path("tools")), "not a directory");
    // So does one that is not there.
    const QByteArray missing = QFile::encodeName(Path("missing/updater.htm"));
    EXPECT_EQ(WriteInstructionFiles(missing.constData(), ExistingFile::truncate),
              WriteResult::directoryRefused);
}

constexpr uid_t nobody = 65534;

// Permissions do not stop root: then an ordinary user, in a child process, writes the files.
WriteResult WriteAsOrdinaryUser(const QByteArray& page, ExistingFile existing)
{
    if (geteuid() != 0)
        return WriteInstructionFiles(page.constData(), existing);
    // The identity is changed in a child, since root given up by setuid cannot be taken back in
    // the same process.
    const pid_t child = fork();
    if (child < 0)
        return WriteResult::failed;
    if (child == 0) {
        // The group goes first: after setuid the process may no longer change it. The 100 lies
        // outside the results passed on below, so the parent reads it as failed.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(100);
        // Leaving by _exit runs neither the parent's exit handlers nor the fixture's destructor,
        // which would delete the temporary directory under the parent.
        _exit(static_cast<int>(WriteInstructionFiles(page.constData(), existing)));
    }
    int status = 0;
    // The result travels as the exit status, so WriteResult must stay within 0 to 2 for the cast
    // back; a child killed by a signal counts as failed.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 2)
        return WriteResult::failed;
    return static_cast<WriteResult>(WEXITSTATUS(status));
}

TEST_F(WriteFiles, DirectoryThisUserMayNotWriteIntoRefuses)
{
    const QByteArray directory = QFile::encodeName(dir.path());
    ASSERT_EQ(chmod(directory.constData(), 0555), 0);
    EXPECT_EQ(WriteAsOrdinaryUser(PagePath(), ExistingFile::truncate),
              WriteResult::directoryRefused);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    ASSERT_EQ(chmod(directory.constData(), 0700), 0);
}

// Files left read-only in the program's own directory do not stop it for good.
TEST_F(WriteFiles, ReadOnlyFilesAreReplacedInTheProgramsOwnDirectory)
{
    WriteFile(Path("updater.htm"), "old page");
    WriteFile(Path("brenwick_logo.gif"), "old logo");
    const QByteArray directory = QFile::encodeName(dir.path());
    for (const char* name : {"updater.htm", "brenwick_logo.gif"}) {
        ASSERT_EQ(chmod(QFile::encodeName(Path(name)).constData(), 0444), 0);
    }
    if (geteuid() == 0) {
        // As root, the writing is done by another user, who must own the directory to create and
        // remove names in it. The old files stay root's and read-only, so only replacing them, not
        // opening them for writing, can succeed.
        ASSERT_EQ(chown(directory.constData(), nobody, nobody), 0);
    }

    EXPECT_EQ(WriteAsOrdinaryUser(PagePath(), ExistingFile::replace), WriteResult::written);
    EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

TEST_F(WriteFiles, PagePathThatIsADirectoryFailsAfterTheLogo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("updater.htm")));
    EXPECT_EQ(WriteInstructionFiles(PagePath().constData(), ExistingFile::truncate),
              WriteResult::failed);
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
    EXPECT_TRUE(QFileInfo(Path("updater.htm")).isDir());
}

// `inPlaceOfPage` chooses which of the two names is the link. Without a target the link dangles,
// and a write through it would create the target.
struct LinkCase {
    const char* name;
    bool inPlaceOfPage;
    bool targetExists;
};

void PrintTo(const LinkCase& param, std::ostream* out)
{
    *out << param.name;
}

// WithParamInterface adds only the parameter, since WriteFiles already brings testing::Test;
// TestWithParam would bring a second one.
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

    EXPECT_EQ(WriteInstructionFiles(PagePath().constData(), ExistingFile::truncate),
              WriteResult::failed);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // For the dangling link this is false before and after, which shows that nothing was created
    // through it.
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

INSTANTIATE_TEST_SUITE_P(Places, PlantedLink,
                         testing::Values(LinkCase{"Page", true, true},
                                         LinkCase{"Logo", false, true},
                                         LinkCase{"DanglingPage", true, false}),
                         [](const testing::TestParamInfo<LinkCase>& param) {
                             return std::string(param.param.name);
                         });

// A FIFO without a reader already refuses a non-blocking open for writing. With a reader that open
// succeeds, so the file's kind has to be checked as well.
enum class Occupant { fifo, fifoWithReader, link, directory };

struct OccupantCase {
    const char* name;
    Occupant occupant;
    bool inPlaceOfPage;
    // Beside the program, and in the program's own directory.
    WriteResult truncated;
    // Expected with ExistingFile::replace, as `truncated` is with ExistingFile::truncate. A
    // directory is the one occupant that is not replaced.
    WriteResult replaced;
};

void PrintTo(const OccupantCase& param, std::ostream* out)
{
    *out << param.name;
}

class NotARegularFile : public WriteFiles, public testing::WithParamInterface<OccupantCase> {
protected:
    void TearDown() override
    {
        if (reader >= 0)
            close(reader);
    }

    // Puts the case's occupant where the file goes, and something for a link to point at.
    void Occupy(const QString& place)
    {
        const QByteArray path = QFile::encodeName(place);
        switch (GetParam().occupant) {
        case Occupant::fifo:
            ASSERT_EQ(mkfifo(path.constData(), 0666), 0);
            break;
        case Occupant::fifoWithReader:
            ASSERT_EQ(mkfifo(path.constData(), 0666), 0);
            // O_NONBLOCK lets the reading end open without waiting for a writer. It has to stay
            // open while the files are written, or the case would be the same as `fifo`.
            reader = open(path.constData(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            break;
        case Occupant::link:
            WriteFile(elsewhere.filePath(QStringLiteral("target")), "target");
            ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target")), place));
            break;
        case Occupant::directory:
            ASSERT_TRUE(QDir().mkdir(place));
            break;
        }
    }

    // What of the occupant is left as it was: nothing read from a FIFO, the link's target.
    void ExpectNothingWrittenThrough()
    {
        if (reader >= 0) {
            char byte = 0;
            // With nothing written, read gives 0 when no writer is left or -1 when one still holds
            // the FIFO; a byte that came through gives 1.
            EXPECT_LE(read(reader, &byte, 1), 0);
        }
        if (GetParam().occupant == Occupant::link) {
            EXPECT_EQ(ReadFile(elsewhere.filePath(QStringLiteral("target"))), "target");
        }
    }

    // Opening a FIFO for writing in blocking mode waits until someone reads, so a mistake would
    // hang here rather than fail.
    Watchdog watchdog{20s, "instruction files with a FIFO in a file's place"};
    QTemporaryDir elsewhere;
    int reader = -1;
};

// A FIFO must not hold the window: it is opened without waiting and then refused, beside
// the program; in the program's own directory it, a link or a read-only file gives way to a
// new file.
TEST_P(NotARegularFile, IsRefusedBesideTheProgramAndReplacedInItsOwnDirectory)
{
    const OccupantCase& param = GetParam();
    const QString place = Path(param.inPlaceOfPage ? "updater.htm" : "brenwick_logo.gif");
    for (const ExistingFile existing : {ExistingFile::truncate, ExistingFile::replace}) {
        const bool replace = existing == ExistingFile::replace;
        SCOPED_TRACE(replace ? "replace" : "truncate");
        Occupy(place);
        EXPECT_EQ(WriteInstructionFiles(PagePath().constData(), existing),
                  replace ? param.replaced : param.truncated);
        ExpectNothingWrittenThrough();
        if (replace && param.replaced == WriteResult::written) {
            EXPECT_EQ(ReadFile(Path("updater.htm")), SourcePage());
            EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
        }
        // mkfifo, link and mkdir all fail on a name that exists, so the place is cleared for the
        // next round. A link to a file is not a directory here, and QFile::remove takes away the
        // link, not its target.
        ASSERT_TRUE(QFileInfo(place).isDir() ? QDir(place).removeRecursively()
                                             : QFile::remove(place));
        if (reader >= 0) {
            close(reader);
            reader = -1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Occupants, NotARegularFile,
                         testing::Values(OccupantCase{"FifoAsLogo", Occupant::fifo, false,
                                                      WriteResult::failed, WriteResult::written},
                                         OccupantCase{"FifoAsPage", Occupant::fifo, true,
                                                      WriteResult::failed, WriteResult::written},
                                         OccupantCase{"FifoWithAReaderAsPage",
                                                      Occupant::fifoWithReader, true,
                                                      WriteResult::failed, WriteResult::written},
                                         OccupantCase{"LinkAsLogo", Occupant::link, false,
                                                      WriteResult::failed, WriteResult::written},
                                         OccupantCase{"DirectoryAsPage", Occupant::directory, true,
                                                      WriteResult::failed, WriteResult::failed}),
                         [](const testing::TestParamInfo<OccupantCase>& param) {
                             return std::string(param.param.name);
                         });

// A file-size limit stands for a full disk: writes past it fail, for root too.
class FullDisk : public WriteFiles {
protected:
    void SetUp() override
    {
        WriteFiles::SetUp();
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
        // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
        // the write to fail with EFBIG, much as a full disk makes it fail with ENOSPC.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    }

    void TearDown() override
    {
        // Limit and signal handling belong to the whole process, so later tests would inherit
        // them.
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
        std::signal(SIGXFSZ, previousHandler);
    }

    void LimitFileSize(qsizetype bytes)
    {
        // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the
        // soft one again in TearDown.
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
    // The old page is written before the limit applies. Half the logo's size lets its writing
    // begin but not end.
    LimitFileSize(SourceLogo().size() / 2);
    EXPECT_EQ(WriteInstructionFiles(PagePath().constData(), ExistingFile::truncate),
              WriteResult::failed);
    EXPECT_EQ(ReadFile(Path("updater.htm")), "old page");
}

TEST_F(FullDisk, PageThatCannotBeWrittenKeepsTheLogo)
{
    // A limit of exactly the logo's size lets the logo through and stops the page, but only if the
    // page is the larger one.
    ASSERT_LT(SourceLogo().size(), SourcePage().size());
    LimitFileSize(SourceLogo().size());
    EXPECT_EQ(WriteInstructionFiles(PagePath().constData(), ExistingFile::truncate),
              WriteResult::failed);
    EXPECT_EQ(ReadFile(Path("brenwick_logo.gif")), SourceLogo());
}

TEST_F(WriteFiles, LogoPathLongerThanTheSystemAllowsIsRefusedWithoutWritingAnything)
{
    // Real directories, so that a write at a cut-off name would show up. With a directory 10
    // characters short of the limit "/u.htm" fits and "/brenwick_logo.gif" does not.
    const std::size_t length = maxPath - 10;
    std::string deep = dir.path().toStdString();
    // Components have at most 200 letters, below the usual 255. With one character missing the
    // clamp still adds "/d", so the path can end one over `length`, at maxPath - 9, where "/u.htm"
    // still fits.
    while (deep.size() < length)
        deep += "/" + std::string(std::clamp<std::size_t>(length - deep.size() - 1, 1, 200), 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string page = deep + "/u.htm";
    ASSERT_LT(page.size(), maxPath);
    ASSERT_GE(deep.size() + std::strlen("/brenwick_logo.gif"), maxPath);

    EXPECT_EQ(WriteInstructionFiles(page.c_str(), ExistingFile::truncate), WriteResult::failed);
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

}  // namespace
