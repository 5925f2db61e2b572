#include "platform/files/regular_file_writer.h"

#include <windows.h>

namespace {

bool HoldsDirectory(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

WriteResult OpenFailure(const wchar_t* path, DWORD error)
{
    // Windows denies access to a directory in the file's place too; as on POSIX, that is the
    // file's fault, not the folder's.
    const bool refused = (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND ||
                          error == ERROR_FILE_NOT_FOUND || error == ERROR_WRITE_PROTECT) &&
                         !HoldsDirectory(path);
    return refused ? WriteResult::directoryRefused : WriteResult::failed;
}

// A file on disk, opened in its own right: not a device, a directory or a link.
bool IsPlainFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
           (information.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The read-only attribute is what stands for a mode that takes no writes.
void ClearReadOnly(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    const DWORD kinds =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kinds) == FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

}  // namespace

WriteResult WriteRegularFile(const wchar_t* path, const std::uint8_t* bytes, std::uint32_t length,
                             ExistingFile existing)
{
    if (existing == ExistingFile::replace)
        ClearReadOnly(path);
    // Not shared while it is written. A link in the file's place is opened itself, so that
    // it can be refused instead of followed; the file is cut only once it is known to be one.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return OpenFailure(path, GetLastError());
    DWORD done = 0;
    const bool written =
        IsPlainFile(file) && SetEndOfFile(file) &&
        (length == 0 || (WriteFile(file, bytes, length, &done, nullptr) && done == length));
    const bool closed = CloseHandle(file) != 0;
    return written && closed ? WriteResult::written : WriteResult::failed;
}
