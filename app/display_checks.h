#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

// Whether a display server answers, found out within a bound: a server that accepts and never
// answers, or never accepts, must not hold the program before its window for ever.
enum class DisplayAnswer {
    Answered,
    // Nothing there, or the server said no.
    Refused,
    // No answer before the deadline.
    Silent,
};

using DisplayDeadline = std::chrono::steady_clock::time_point;

// How long each display may take, from the start of its check.
inline constexpr std::chrono::seconds kDisplayAnswerLimit{5};

// The connection Qt's X11 plugin would make, with the user's DISPLAY and XAUTHORITY. libxcb
// takes no deadline and may wait in its connection setup for ever, so it runs in a child
// process, which can be ended where a thread could not. It starts at construction, so that
// other checks can run meanwhile. An X server with no other client resets when its last one
// leaves, and drops the connections that come meanwhile: Qt's own, made just after this check.
// So where the server answers, the check's connection stays open until the check is destroyed.
class XServerCheck {
public:
    XServerCheck();
    ~XServerCheck();
    XServerCheck(const XServerCheck&) = delete;
    XServerCheck& operator=(const XServerCheck&) = delete;

    // The answer by the deadline; the child is gone when this returns, unless it was answered.
    [[nodiscard]] DisplayAnswer wait(DisplayDeadline deadline);

private:
    void end();

    pid_t child = -1;
    int result = -1;
};

// Whether a Wayland compositor at the socket `path` answers its first round trip (a
// wl_display.sync's done), over a non-blocking socket.
[[nodiscard]] DisplayAnswer WaylandCompositorAnswer(const std::string& path,
                                                    DisplayDeadline deadline);
