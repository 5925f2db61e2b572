#include "platform/files/cache_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

const char* AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

bool MakePrivateDirectory(const char* path)
{
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

// The program puts files here that it replaces at will: only a directory of this user's
// will do, and nobody else may see into it.
bool IsOwnPrivateDirectory(const char* path)
{
    struct stat status {};
    return lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           ((status.st_mode & 07777) == 0700 || chmod(path, 0700) == 0);
}

// The program's folder in the XDG base directory named by `variable`, whose default is
// `inHome` in the home directory.
bool UserDirectoryPath(PathBuffer& directory, const char* variable, const char* inHome)
{
    if (const char* base = AbsoluteFromEnvironment(variable)) {
        if (!CopyPath(directory, base))
            return false;
    } else if (const char* home = AbsoluteFromEnvironment("HOME")) {
        if (!CopyPath(directory, home) || !AddSeparator(directory) ||
            !AppendPath(directory, inHome))
            return false;
    } else {
        return false;
    }
    return AddSeparator(directory) && AppendPath(directory, "tessaro-updater");
}

}  // namespace

bool CacheDirectoryPath(PathBuffer& directory)
{
    return UserDirectoryPath(directory, "XDG_CACHE_HOME", ".cache");
}

bool StateDirectoryPath(PathBuffer& directory)
{
    return UserDirectoryPath(directory, "XDG_STATE_HOME", ".local/state");
}

bool MakeCacheDirectory(const char* directory)
{
    PathBuffer prefix;
    if (!CopyPath(prefix, directory))
        return false;
    for (char* at = prefix + 1; *at != '\0'; ++at) {
        if (*at != '/')
            continue;
        *at = '\0';
        if (!MakePrivateDirectory(prefix))
            return false;
        *at = '/';
    }
    return MakePrivateDirectory(prefix) && IsOwnPrivateDirectory(prefix);
}
