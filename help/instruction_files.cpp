#include "help/instruction_files.h"

#include "resources/load_resource_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

#ifdef _WIN32
// Binary, or the runtime turns each line feed into CR LF. Windows passes no descriptor on to
// programs started later, and its links need a right that ordinary users do not hold.
constexpr int createFlags = O_WRONLY | O_CREAT | O_TRUNC | O_BINARY;
#else
// A link in the file's place would redirect the write to wherever it points.
constexpr int createFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
#endif

bool DirectoryRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR ||
           error == ENOENT;
}

// Creates `path` anew and writes the whole resource into it; the file stays empty when the
// resource is missing. Closes the file and releases the copy on every path.
WriteResult WriteResourceFile(const char* path, std::uint32_t name, std::uint32_t type)
{
    const int fd = open(path, createFlags, 0666);
    if (fd < 0)
        return DirectoryRefuses(errno) ? WriteResult::directoryRefused : WriteResult::failed;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        return WriteResult::failed;
    }
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(name, length, type);
    bool written = true;
    if (copy != nullptr)
        written = std::fwrite(copy, 1, length, file) == length && std::fflush(file) == 0;
    // A failed close can be the first sign of a full disk, so it counts too.
    const bool closed = std::fclose(file) == 0;
    std::free(copy);
    return written && closed ? WriteResult::written : WriteResult::failed;
}

} // namespace

bool InstructionPagePath(PathBuffer& pagePath, const char* helpFilePath)
{
    return CopyPath(pagePath, helpFilePath) && RenameExtension(pagePath, ".htm");
}

bool LogoPath(PathBuffer& logoPath, const char* pagePath)
{
    if (!CopyPath(logoPath, pagePath))
        return false;
    RemoveFileSpec(logoPath);
    return AddSeparator(logoPath) && AppendPath(logoPath, "brenwick_logo.gif");
}

WriteResult WriteInstructionFiles(const char* pagePath)
{
    PathBuffer logoPath;
    if (!LogoPath(logoPath, pagePath))
        return WriteResult::failed;
    if (const WriteResult logo = WriteResourceFile(logoPath, resourceLogo, resourceTypeRawData);
        logo != WriteResult::written)
        return logo;
    return WriteResourceFile(pagePath, resourceInstructionsPage, resourceTypeHtml);
}
