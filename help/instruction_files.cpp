#include "help/instruction_files.h"

#include "resources/load_resource_copy.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Creates `path` anew and writes the whole resource into it; the file stays empty when the
// resource is missing. Closes the file and releases the copy on every path.
bool WriteResourceFile(const char* path, std::uint32_t name, std::uint32_t type)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(name, length, type);
    bool written = true;
    if (copy != nullptr)
        written = std::fwrite(copy, 1, length, file) == length && std::fflush(file) == 0;
    // A failed close can be the first sign of a full disk, so it counts too.
    const bool closed = std::fclose(file) == 0;
    std::free(copy);
    return written && closed;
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

bool WriteInstructionFiles(const char* pagePath)
{
    PathBuffer logoPath;
    if (!LogoPath(logoPath, pagePath))
        return false;
    if (!WriteResourceFile(logoPath, resourceLogo, resourceTypeRawData))
        return false;
    return WriteResourceFile(pagePath, resourceInstructionsPage, resourceTypeHtml);
}
