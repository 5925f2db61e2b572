/*
 * Derives the paths of the instructions page and its logo, and writes both files from the
 * program's resources. WriteInstructionFiles takes the page's path and works out the logo's
 * itself, so the two land in one directory.
 */
#include "help/instruction_files.h"

#include "resources/load_resource_copy.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Writes the whole resource into `path`; the file stays empty when the resource is missing.
// Releases the copy on every path.
WriteResult WriteResourceFile(const PathChar* path, std::uint32_t name, std::uint32_t type,
                              ExistingFile existing)
{
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(name, length, type);
    // A missing resource gives a null copy, whose length is passed as 0 so that the writer does
    // not read from it.
    const WriteResult result = WriteRegularFile(path, copy, copy != nullptr ? length : 0, existing);
    std::free(copy);
    return result;
}

}  // namespace

bool InstructionPagePath(PathBuffer& pagePath, const PathChar* helpFilePath)
{
    return CopyPath(pagePath, helpFilePath) && RenameExtension(pagePath, PATH_TEXT(".htm"));
}

bool LogoPath(PathBuffer& logoPath, const PathChar* pagePath)
{
    if (!CopyPath(logoPath, pagePath))
        return false;
    // /tmp/help.htm becomes /tmp, then /tmp/brenwick_logo.gif. A bare help.htm leaves an empty
    // path, which gets no separator, so the logo stays relative too.
    RemoveFileSpec(logoPath);
    return AddSeparator(logoPath) && AppendPath(logoPath, PATH_TEXT("brenwick_logo.gif"));
}

WriteResult WriteInstructionFiles(const PathChar* pagePath, ExistingFile existing)
{
    PathBuffer logoPath;
    if (!LogoPath(logoPath, pagePath))
        return WriteResult::failed;
    // The logo's own result is passed on, so the caller can tell a refused directory from other
    // failures.
    if (const WriteResult logo =
            WriteResourceFile(logoPath, resourceLogo, resourceTypeRawData, existing);
        logo != WriteResult::written)
        return logo;
    return WriteResourceFile(pagePath, resourceInstructionsPage, resourceTypeHtml, existing);
}
