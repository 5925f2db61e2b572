/*
 * Edits paths in place in fixed-size buffers. The functions that can lengthen a path go through
 * one bounds-checked write, which leaves the buffer untouched and returns false when the result
 * does not fit.
 */
#include "help/path_buffer.h"

#include <cstring>

namespace {

std::size_t LastComponent(const PathBuffer& path)
{
    return static_cast<std::size_t>(FindFileName(path) - path);
}

bool Splice(PathBuffer& path, std::size_t at, const char* tail)
{
    const std::size_t tailLength = std::strlen(tail);
    // Equality fails too, since the terminating null needs a place. The tail must not overlap the
    // buffer, as memcpy does not allow it.
    if (at + tailLength >= maxPath)
        return false;
    std::memcpy(path + at, tail, tailLength + 1);
    return true;
}

} // namespace

const char* FindFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

bool CopyPath(PathBuffer& path, const char* source)
{
    return Splice(path, 0, source);
}

bool RenameExtension(PathBuffer& path, const char* extension)
{
    const std::size_t length = std::strlen(path);
    // The search starts at the file name, so a dot in a directory name is not taken for an
    // extension. In "/x/readme.txt" the dot is at 9 and ".htm" is written from there; without a
    // dot it is appended.
    const char* dot = std::strrchr(path + LastComponent(path), '.');
    return Splice(path, dot == nullptr ? length : static_cast<std::size_t>(dot - path), extension);
}

void RemoveFileSpec(PathBuffer& path)
{
    std::size_t end = LastComponent(path);
    // Drops the slash as well, except a leading one: "/usr/a" becomes "/usr", but "/a" becomes
    // "/". A bare name leaves an empty path.
    if (end > 1)
        --end;
    path[end] = '\0';
}

bool AddSeparator(PathBuffer& path)
{
    const std::size_t length = std::strlen(path);
    // An empty path stays empty, because a slash would turn it into the root.
    if (length == 0 || path[length - 1] == '/')
        return true;
    return Splice(path, length, "/");
}

bool AppendPath(PathBuffer& path, const char* tail)
{
    // No separator is put in between; call AddSeparator first where one is needed.
    return Splice(path, std::strlen(path), tail);
}
