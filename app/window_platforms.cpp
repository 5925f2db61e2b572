#include "app/window_platforms.h"

#include "app/display_checks.h"

#include <cstdlib>
#include <memory>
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

DisplayAnswer CheckWayland(DisplayDeadline deadline)
{
    return WaylandCompositorAnswer(WaylandSocketPath(), deadline);
}

DisplayAnswer CheckX11(DisplayDeadline deadline)
{
    if (Variable("DISPLAY").empty())
        return DisplayAnswer::Refused;
    XServerCheck check;
    return check.wait(deadline);
}

DisplayDeadline CheckDeadline()
{
    return std::chrono::steady_clock::now() + kDisplayAnswerLimit;
}

std::string Silence()
{
    return " did not answer within " + std::to_string(kDisplayAnswerLimit.count()) + " s)";
}

std::string DescribeWayland(DisplayAnswer answer)
{
    std::string text = "Wayland at WAYLAND_DISPLAY=" + Variable("WAYLAND_DISPLAY");
    if (answer == DisplayAnswer::Answered)
        return text + " (Qt's Wayland plugin, package qt6-wayland, is missing or failed)";
    if (WaylandSocketPath().empty())
        return text + " (XDG_RUNTIME_DIR is not set)";
    if (answer == DisplayAnswer::Silent)
        return text + " (the compositor there" + Silence();
    return text + " (no compositor answers there)";
}

std::string DescribeX11(DisplayAnswer answer)
{
    const std::string display = Variable("DISPLAY");
    if (display.empty())
        return "X11 (DISPLAY is not set)";
    if (answer == DisplayAnswer::Answered)
        return "X11 at DISPLAY=" + display + " (Qt's X11 plugin failed)";
    if (answer == DisplayAnswer::Silent)
        return "X11 at DISPLAY=" + display + " (the X server there" + Silence();
    return "X11 at DISPLAY=" + display + " (no X server there, or it refused this user)";
}

// A platform's name, from an entry of a QT_QPA_PLATFORM list (its arguments follow a ':').
std::string PlatformName(const std::string& entry)
{
    return entry.substr(0, entry.find(':'));
}

// Why a platform of the user's list did not start, checked now that Qt has failed.
std::string Describe(const std::string& name)
{
    if (name == "xcb")
        return DescribeX11(CheckX11(CheckDeadline()));
    if (name.starts_with("wayland"))
        return DescribeWayland(CheckWayland(CheckDeadline()));
    return "Qt's \"" + name + "\" platform (not installed, or it cannot run here)";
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

std::string UserPlatformsFailure(const std::string& user)
{
    std::vector<std::string> tried;
    std::istringstream entries(user);
    for (std::string entry; std::getline(entries, entry, ';');) {
        if (!entry.empty())
            tried.push_back(Describe(PlatformName(entry)));
    }
    return FailureLine("QT_QPA_PLATFORM=" + user + ": ", tried);
}

}  // namespace

WindowPlatforms ChooseWindowPlatforms()
{
    const std::string user = Variable("QT_QPA_PLATFORM");
    const std::string display = Variable("DISPLAY");
    const std::string waylandDisplay = Variable("WAYLAND_DISPLAY");
    if (user.empty() && display.empty() && waylandDisplay.empty())
        return {"", false,
                [] {
                    return "tessaro-updater needs a desktop session: none of DISPLAY, "
                           "WAYLAND_DISPLAY and QT_QPA_PLATFORM is set.";
                },
                nullptr};
    if (!user.empty())
        return {user, true, [user] { return UserPlatformsFailure(user); }, nullptr};
    // Both run at once, so that neither waits for the other's bound.
    const DisplayDeadline deadline = CheckDeadline();
    std::unique_ptr<XServerCheck> xCheck;
    if (!display.empty())
        xCheck = std::make_unique<XServerCheck>();
    const DisplayAnswer wayland =
        waylandDisplay.empty() ? DisplayAnswer::Refused : CheckWayland(deadline);
    const DisplayAnswer x = xCheck ? xCheck->wait(deadline) : DisplayAnswer::Refused;
    // X11 first where both can be used (Xwayland in a Wayland session): Qt's own Wayland title
    // bar always draws minimise and maximise, which an X11 window manager leaves off this window.
    std::vector<std::string> tried;
    std::string list;
    if (!display.empty()) {
        tried.push_back(DescribeX11(x));
        if (x == DisplayAnswer::Answered)
            list = "xcb";
    }
    if (!waylandDisplay.empty()) {
        tried.push_back(DescribeWayland(wayland));
        if (wayland == DisplayAnswer::Answered)
            list += list.empty() ? "wayland" : ";wayland";
    }
    return {list, false, [line = FailureLine("", tried)] { return line; },
            x == DisplayAnswer::Answered ? std::move(xCheck) : nullptr};
}
