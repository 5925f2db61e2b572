#include "platform/files/history_file.h"

#include <windows.h>

#include <string>

namespace {

// Another writer holds the lock for one line or one trim, far less than this unless it is
// stopped; the window must not wait on it longer.
constexpr ULONGLONG lockWaitMs = 250;

class HeldHandle {
public:
    explicit HeldHandle(HANDLE opened) : handle(opened) {}
    ~HeldHandle()
    {
        if (IsOpen())
            CloseHandle(handle);
    }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;
    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    // False when closing reports an error: the first sign of a full disk, maybe.
    bool Close()
    {
        const bool closed = CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }
    HANDLE handle;
};

// A file on disk, opened in its own right: not a device, a directory or a link.
bool IsPlainFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
           (information.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// A link in the file's place is opened itself, so that it can be refused instead of followed.
HANDLE OpenPlain(const wchar_t* path, DWORD share, DWORD disposition)
{
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE && !IsPlainFile(file)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Writers take turns by a lock on a file beside the history that is never renamed, so that the
// history itself can be replaced while nobody has it open.
bool LockTurn(const HeldHandle& turn)
{
    const ULONGLONG deadline = GetTickCount64() + lockWaitMs;
    while (true) {
        OVERLAPPED whole{};
        if (LockFileEx(turn.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                       MAXDWORD, MAXDWORD, &whole))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= deadline)
            return false;
        Sleep(1);
    }
}

bool ReadAt(HANDLE file, std::string& into, ULONGLONG from)
{
    std::size_t got = 0;
    while (got < into.size()) {
        OVERLAPPED at{};
        const ULONGLONG offset = from + got;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        if (!ReadFile(file, into.data() + got, static_cast<DWORD>(into.size() - got), &done, &at) ||
            done == 0)
            return false;
        got += done;
    }
    return true;
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD done = 0;
    return bytes.empty() ||
           (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
            done == bytes.size());
}

bool CutTo(HANDLE file, ULONGLONG size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// A writer killed inside its write can leave the start of its line: that part goes, so that
// the next line starts a line of its own.
void DropCutLine(HANDLE file, ULONGLONG& size, std::size_t limit)
{
    if (size == 0)
        return;
    std::string tail(static_cast<std::size_t>(std::min<ULONGLONG>(size, limit)), '\0');
    if (!ReadAt(file, tail, size - tail.size()) || tail.back() == '\n')
        return;
    const std::size_t end = tail.rfind('\n');
    if (end == std::string::npos && tail.size() != size)
        return;
    const std::size_t cut = end == std::string::npos ? tail.size() : tail.size() - end - 1;
    if (CutTo(file, size - cut))
        size -= cut;
}

// The newest whole lines that fit `limit`, or the newest line alone where none fits.
bool NewestLines(HANDLE file, ULONGLONG size, std::size_t limit, const std::string& newest,
                 std::string& kept)
{
    if (newest.size() > limit) {
        kept = newest;
        return true;
    }
    std::string tail(limit + 1, '\0');
    if (!ReadAt(file, tail, size - tail.size()))
        return false;
    const std::size_t cut = tail.find('\n');
    kept = cut + 1 == tail.size() ? newest : tail.substr(cut + 1);
    return true;
}

// The kept lines go to a file beside the history, which then replaces it: a kill at any
// moment leaves one whole file in its place. Called in the writer's turn, the history closed.
void Replace(const wchar_t* path, const std::string& kept)
{
    PathBuffer fresh;
    if (!CopyPath(fresh, path) || !AppendPath(fresh, L".new"))
        return;
    HeldHandle out(OpenPlain(fresh, 0, CREATE_ALWAYS));
    if (!out.IsOpen())
        return;
    const bool written = WriteAll(out.handle, kept);
    if (!out.Close() || !written || !MoveFileExW(fresh, path, MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(fresh);
}

}  // namespace

bool AppendHistoryLine(const wchar_t* path, const std::string& line, std::size_t limit)
{
    PathBuffer turnPath;
    if (!CopyPath(turnPath, path) || !AppendPath(turnPath, L".lock"))
        return false;
    const DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HeldHandle turn(OpenPlain(turnPath, shared, OPEN_ALWAYS));
    if (!turn.IsOpen() || !LockTurn(turn))
        return false;
    HeldHandle file(OpenPlain(path, shared, OPEN_ALWAYS));
    LARGE_INTEGER length;
    if (!file.IsOpen() || !GetFileSizeEx(file.handle, &length))
        return false;
    auto size = static_cast<ULONGLONG>(length.QuadPart);
    DropCutLine(file.handle, size, limit);
    const std::string whole = line + '\n';
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(file.handle, end, nullptr, FILE_BEGIN) || !WriteAll(file.handle, whole)) {
        // No part of it stays to have the next line glued to it.
        CutTo(file.handle, size);
        return false;
    }
    std::string kept;
    const ULONGLONG grown = size + whole.size();
    const bool trim = grown > limit && NewestLines(file.handle, grown, limit, whole, kept);
    if (!file.Close())
        return false;
    if (trim)
        Replace(path, kept);
    return true;
}
