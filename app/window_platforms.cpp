#include "app/window_platforms.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Where libwayland looks for the compositor: an absolute WAYLAND_DISPLAY, else that name
// (wayland-0 by default) in XDG_RUNTIME_DIR.
std::string WaylandSocketPath()
{
    std::string display = Variable("WAYLAND_DISPLAY");
    if (display.empty())
        display = "wayland-0";
    if (display.front() == '/')
        return display;
    const std::string runtimeDirectory = Variable("XDG_RUNTIME_DIR");
    return runtimeDirectory.empty() ? "" : runtimeDirectory + "/" + display;
}

// A socket file left by a compositor that is gone answers no connection.
bool WaylandCompositorAnswers()
{
    const std::string path = WaylandSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.isOpen() && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                        sizeof address) == 0;
}

// The connection Qt's X11 plugin would make, with the user's DISPLAY and XAUTHORITY. libxcb
// prints a refusing server's reason itself: that goes to /dev/null, as the failure line says it.
bool XServerAccepts()
{
    const platform::FileDescriptor savedError(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
    const platform::FileDescriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    const bool quiet =
        savedError.isOpen() && null.isOpen() && ::dup2(null.get(), STDERR_FILENO) == STDERR_FILENO;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool accepted = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (quiet)
        ::dup2(savedError.get(), STDERR_FILENO);
    return accepted;
}

struct Probes {
    bool waylandAnswers;
    bool xAccepts;
};

std::string DescribeWayland(bool answers)
{
    std::string text = "Wayland at WAYLAND_DISPLAY=" + Variable("WAYLAND_DISPLAY");
    if (answers)
        return text + " (Qt's Wayland plugin, package qt6-wayland, is missing or failed)";
    if (WaylandSocketPath().empty())
        return text + " (XDG_RUNTIME_DIR is not set)";
    return text + " (no compositor answers there)";
}

std::string DescribeX11(bool accepts)
{
    const std::string display = Variable("DISPLAY");
    if (display.empty())
        return "X11 (DISPLAY is not set)";
    if (accepts)
        return "X11 at DISPLAY=" + display + " (Qt's X11 plugin failed)";
    return "X11 at DISPLAY=" + display + " (no X server there, or it refused this user)";
}

// A platform's name, from an entry of a QT_QPA_PLATFORM list (its arguments follow a ':').
std::string PlatformName(const std::string& entry)
{
    return entry.substr(0, entry.find(':'));
}

std::string Describe(const std::string& name, const Probes& probes)
{
    if (name == "xcb")
        return DescribeX11(probes.xAccepts);
    if (name.starts_with("wayland"))
        return DescribeWayland(probes.waylandAnswers);
    return "Qt's \"" + name + "\" platform (not installed, or it cannot run here)";
}

// Only X11 and Wayland are known to fail here; any other platform is Qt's to try.
bool MayStart(const std::string& name, const Probes& probes)
{
    if (name == "xcb")
        return probes.xAccepts;
    if (name.starts_with("wayland"))
        return probes.waylandAnswers;
    return true;
}

// `source` says where the list came from when the user gave it.
std::string FailureLine(const std::string& source, const std::vector<std::string>& tried)
{
    std::ostringstream line;
    line << "tessaro-updater cannot open its window; tried " << source;
    for (std::size_t i = 0; i < tried.size(); ++i)
        line << (i == 0 ? "" : "; ") << tried[i];
    line << '.';
    return line.str();
}

}  // namespace

WindowPlatforms ChooseWindowPlatforms()
{
    const std::string user = Variable("QT_QPA_PLATFORM");
    const std::string display = Variable("DISPLAY");
    const std::string waylandDisplay = Variable("WAYLAND_DISPLAY");
    if (user.empty() && display.empty() && waylandDisplay.empty())
        return {"", false,
                "tessaro-updater needs a desktop session: none of DISPLAY, WAYLAND_DISPLAY and "
                "QT_QPA_PLATFORM is set."};
    const Probes probes{WaylandCompositorAnswers(), XServerAccepts()};
    std::vector<std::string> tried;
    bool anyMayStart = false;
    if (!user.empty()) {
        std::istringstream entries(user);
        for (std::string entry; std::getline(entries, entry, ';');) {
            if (entry.empty())
                continue;
            tried.push_back(Describe(PlatformName(entry), probes));
            anyMayStart = anyMayStart || MayStart(PlatformName(entry), probes);
        }
        return {anyMayStart ? user : "", true,
                FailureLine("QT_QPA_PLATFORM=" + user + ": ", tried)};
    }
    // X11 first where both can be used (Xwayland in a Wayland session): Qt's own Wayland title
    // bar always draws minimise and maximise, which an X11 window manager leaves off this window.
    std::string list;
    if (!display.empty()) {
        tried.push_back(DescribeX11(probes.xAccepts));
        if (probes.xAccepts)
            list = "xcb";
    }
    if (!waylandDisplay.empty()) {
        tried.push_back(DescribeWayland(probes.waylandAnswers));
        if (probes.waylandAnswers)
            list += list.empty() ? "wayland" : ";wayland";
    }
    return {list, false, FailureLine("", tried)};
}
