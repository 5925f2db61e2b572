/*
 * Edits NUL-terminated paths in place. Copying, appending, adding a separator and changing an
 * extension all end in Splice, which checks the length before it writes, so a refusal leaves the
 * path untouched. FindFileName supplies the offset where the last component starts.
 */
#include "platform/files/path_buffer.h"

#include <string>
#include <string_view>

namespace {

using Traits = std::char_traits<PathChar>;

#ifdef _WIN32
constexpr PathChar separator = L'\\';
bool IsSeparator(PathChar c)
{
    return c == L'\\' || c == L'/';
}
#else
constexpr PathChar separator = '/';
bool IsSeparator(PathChar c)
{
    return c == '/';
}
#endif

std::size_t LastComponent(const PathBuffer& path)
{
    return static_cast<std::size_t>(FindFileName(path) - path);
}

bool Splice(PathBuffer& path, std::size_t at, const PathChar* tail)
{
    const std::size_t tailLength = Traits::length(tail);
    // The terminating NUL needs a place too: with maxPath 4096 and `at` 4090, a tail of 5 fits and
    // one of 6 is refused.
    if (at + tailLength >= maxPath)
        return false;
    // The tail must not overlap the part of `path` written here.
    Traits::copy(path + at, tail, tailLength + 1);
    return true;
}

}  // namespace

const PathChar* FindFileName(const PathChar* path)
{
    const PathChar* name = path;
    for (const PathChar* at = path; *at != 0; ++at) {
        if (IsSeparator(*at))
            name = at + 1;
    }
    return name;
}

bool CopyPath(PathBuffer& path, const PathChar* source)
{
    return Splice(path, 0, source);
}

bool RenameExtension(PathBuffer& path, const PathChar* extension)
{
    const std::size_t length = Traits::length(path);
    const std::basic_string_view<PathChar> name(path + LastComponent(path));
    // Searched in the last component only, so "v1.2/readme" has no extension and is appended to.
    const std::size_t dot = name.rfind(PathChar('.'));
    return Splice(path, dot == name.npos ? length : LastComponent(path) + dot, extension);
}

void RemoveFileSpec(PathBuffer& path)
{
    std::size_t end = LastComponent(path);
    // "/usr/lib" gives 5, then 4, leaving "/usr"; "/etc" gives 1 and keeps its "/".
    if (end > 1)
        --end;
    path[end] = 0;
}

bool AddSeparator(PathBuffer& path)
{
    const std::size_t length = Traits::length(path);
    if (length == 0 || IsSeparator(path[length - 1]))
        return true;
    const PathChar tail[] = {separator, 0};
    return Splice(path, length, tail);
}

bool AppendPath(PathBuffer& path, const PathChar* tail)
{
    return Splice(path, Traits::length(path), tail);
}
