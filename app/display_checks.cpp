/*
 * Probes the two kinds of display server, each in its own way but with the same three answers. The
 * X side forks a child that makes the blocking connection and reports one byte through a pipe,
 * which wait() polls. The Wayland side runs in the caller: it connects, sends one sync request and
 * reads events until the answer. Both measure against an absolute deadline, so repeated waits
 * share one limit.
 */
#include "app/display_checks.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int MillisecondsLeft(DisplayDeadline deadline)
{
    // Rounded up, so that 0.3 ms left still waits 1 ms instead of ending early. A passed deadline
    // gives 0, as poll takes a negative timeout for an endless wait.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// True when `events` came on `fd` before the deadline.
bool ReadyBefore(int fd, short events, DisplayDeadline deadline)
{
    for (;;) {
        // The timeout is worked out anew each round, so signals that interrupt poll do not
        // lengthen the wait. An error or hang-up also counts as ready: the callers learn of it
        // from their next call on the descriptor.
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

DisplayAnswer ConnectBefore(int fd, const sockaddr_un& address, DisplayDeadline deadline)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return DisplayAnswer::Answered;
        if (errno == EINPROGRESS) {
            if (!ReadyBefore(fd, POLLOUT, deadline))
                return DisplayAnswer::Silent;
            // A failed connect makes the socket writable too; SO_ERROR tells the two apart.
            int error = 0;
            socklen_t size = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0
                       ? DisplayAnswer::Answered
                       : DisplayAnswer::Refused;
        }
        // A local listener whose backlog is full says so at once instead of waiting.
        if (errno != EAGAIN && errno != EINTR)
            return DisplayAnswer::Refused;
        if (MillisecondsLeft(deadline) == 0)
            return DisplayAnswer::Silent;
        ::poll(nullptr, 0, 20);
    }
}

struct WireHeader {
    std::uint32_t object;
    std::uint32_t sizeAndOpcode;
};

constexpr std::uint32_t kDisplayObject = 1;
constexpr std::uint32_t kCallbackObject = 2;
// wl_display.sync is request 0, wl_display.error and wl_callback.done are event 0.
constexpr std::uint32_t kSyncOrDone = 0;

// The events up to the callback's done: the round trip is over, or the compositor said why not.
DisplayAnswer AwaitDone(int fd, DisplayDeadline deadline)
{
    // Holds bytes across reads, as an event may arrive in pieces. With 20 bytes in and a first
    // event of 12, start moves to 12; if the next event also needs 12, its 8 bytes stay for the
    // next round.
    std::vector<unsigned char> received;
    for (;;) {
        std::size_t start = 0;
        while (received.size() - start >= sizeof(WireHeader)) {
            WireHeader header{};
            std::memcpy(&header, received.data() + start, sizeof header);
            const std::size_t size = header.sizeAndOpcode >> 16;
            const std::uint32_t opcode = header.sizeAndOpcode & 0xffff;
            // The size counts the header itself, so less than 8 is malformed, and a size of 0
            // would keep this loop on the spot.
            if (size < sizeof header)
                return DisplayAnswer::Refused;
            if (received.size() - start < size)
                break;
            if (opcode == kSyncOrDone && header.object == kCallbackObject)
                return DisplayAnswer::Answered;
            if (opcode == kSyncOrDone && header.object == kDisplayObject)
                return DisplayAnswer::Refused;
            start += size;
        }
        received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(start));
        if (!ReadyBefore(fd, POLLIN, deadline))
            return DisplayAnswer::Silent;
        unsigned char chunk[4096];
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
            return DisplayAnswer::Refused;
        if (count > 0)
            received.insert(received.end(), chunk, chunk + count);
    }
}

}  // namespace

XServerCheck::XServerCheck()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    const platform::FileDescriptor writeEnd(ends[1]);
    // Taken before the fork: if the parent dies before prctl takes effect, no signal comes, but
    // getppid then differs.
    const pid_t parent = ::getpid();
    child = ::fork();
    if (child == 0) {
        // It goes with the program, also where that is killed while it waits.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(1);
        // libxcb prints a refusing server's reason itself: the failure line says it instead.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const char accepted = xcb_connection_has_error(connection) == 0 ? 1 : 0;
        const bool written = ::write(writeEnd.get(), &accepted, 1) == 1;
        while (written && accepted == 1)
            ::pause();
        ::_exit(written ? 0 : 1);
    }
    // After a failed fork result stays -1, which wait() reports as Refused.
    if (child > 0)
        result = ends[0];
    else
        ::close(ends[0]);
}

XServerCheck::~XServerCheck()
{
    end();
}

// The child sends its byte once, so a second call after Answered would find the pipe empty and
// wait out its deadline.
DisplayAnswer XServerCheck::wait(DisplayDeadline deadline)
{
    DisplayAnswer answer = DisplayAnswer::Refused;
    if (result >= 0) {
        char accepted = 0;
        if (!ReadyBefore(result, POLLIN, deadline))
            answer = DisplayAnswer::Silent;
        else if (::read(result, &accepted, 1) == 1 && accepted == 1)
            answer = DisplayAnswer::Answered;
    }
    if (answer != DisplayAnswer::Answered)
        end();
    return answer;
}

void XServerCheck::end()
{
    // The guard matters, as kill with -1 would signal every process the user may signal. Resetting
    // both fields lets the destructor call this again after wait() has.
    if (child > 0) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }
    if (result >= 0) {
        ::close(result);
        result = -1;
    }
}

DisplayAnswer WaylandCompositorAnswer(const std::string& path, DisplayDeadline deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly shorter than sun_path, as the copy below includes the terminating null.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return DisplayAnswer::Refused;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const platform::FileDescriptor socket(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isOpen())
        return DisplayAnswer::Refused;
    const DisplayAnswer connected = ConnectBefore(socket.get(), address, deadline);
    if (connected != DisplayAnswer::Answered)
        return connected;
    // The header's 8 bytes plus 4 for the new callback's id. Shifted, 12 gives 0x000C0000, with
    // opcode 0 in the low half.
    constexpr std::uint32_t kSyncSize = 12;
    const std::uint32_t sync[3] = {kDisplayObject, kSyncSize << 16 | kSyncOrDone, kCallbackObject};
    if (::send(socket.get(), sync, sizeof sync, MSG_NOSIGNAL) != sizeof sync)
        return DisplayAnswer::Refused;
    return AwaitDone(socket.get(), deadline);
}
