/*
 * Works out the program's cache directory from the environment, and creates a directory together
 * with the parents it lacks.
 */
#include "help/cache_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

// An empty or relative value counts as unset, so the caller falls through to its next choice.
const char* AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

bool CreateDirectory(const char* path)
{
#ifdef _WIN32
    // No mode bits on Windows: a directory in the user's profile is the user's own.
    return mkdir(path) == 0 || errno == EEXIST;
#else
    return mkdir(path, 0700) == 0 || errno == EEXIST;
#endif
}

} // namespace

// With HOME=/home/u and no XDG_CACHE_HOME this gives /home/u/.cache/tessaro-updater. On false the
// buffer may hold part of the path.
bool CacheDirectoryPath(PathBuffer& directory)
{
    if (const char* cacheHome = AbsoluteFromEnvironment("XDG_CACHE_HOME")) {
        if (!CopyPath(directory, cacheHome))
            return false;
    } else if (const char* home = AbsoluteFromEnvironment("HOME")) {
        if (!CopyPath(directory, home) || !AddSeparator(directory) ||
            !AppendPath(directory, ".cache"))
            return false;
    } else {
        return false;
    }
    return AddSeparator(directory) && AppendPath(directory, "tessaro-updater");
}

bool CreatePrivateDirectories(const char* directory)
{
    PathBuffer prefix;
    if (!CopyPath(prefix, directory))
        return false;
    // mkdir makes one level at a time: for /a/b the loop makes /a and the call after it /a/b.
    // Starting past the first character keeps the root's slash from being cut to an empty path.
    for (char* at = prefix + 1; *at != '\0'; ++at) {
        if (*at != '/')
            continue;
        *at = '\0';
        if (!CreateDirectory(prefix))
            return false;
        *at = '/';
    }
    return CreateDirectory(prefix);
}
