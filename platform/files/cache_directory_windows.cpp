#include "platform/files/cache_directory.h"

#include <windows.h>

#include <cstdlib>

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A drive's path ("C:\...") or a share's ("\\server\...").
bool IsAbsolute(const wchar_t* path)
{
    return path != nullptr && ((path[0] != 0 && path[1] == L':' && IsSeparator(path[2])) ||
                               (IsSeparator(path[0]) && IsSeparator(path[1])));
}

}  // namespace

bool CacheDirectoryPath(PathBuffer& directory)
{
    const wchar_t* localAppData = _wgetenv(L"LOCALAPPDATA");
    return IsAbsolute(localAppData) && CopyPath(directory, localAppData) &&
           AddSeparator(directory) && AppendPath(directory, L"tessaro-updater");
}

bool StateDirectoryPath(PathBuffer& directory)
{
    return CacheDirectoryPath(directory);
}

bool MakeCacheDirectory(const wchar_t* directory)
{
    if (!CreateDirectoryW(directory, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = GetFileAttributesW(directory);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               FILE_ATTRIBUTE_DIRECTORY;
}
