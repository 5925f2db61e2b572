#pragma once

#include "app/display_checks.h"

#include <functional>
#include <memory>
#include <string>

// The window platforms Qt is to try, chosen before Qt starts: Qt 6.4 aborts with advice to
// reinstall when none of them starts, which does not help.
struct WindowPlatforms {
    // For QT_QPA_PLATFORM: empty when there is nothing to try.
    std::string list;
    // True when the list is the user's own QT_QPA_PLATFORM, which is left as it is.
    bool fromUser = false;
    // The one line that tells the user what was tried, for when no platform starts. The user's
    // own platforms are checked only then, to say why.
    std::function<std::string()> failure;
    // The check's connection to an X server that answered, held until Qt has made its own.
    std::unique_ptr<XServerCheck> x11Check;
};

// The user's QT_QPA_PLATFORM when it is set, unchecked; else the session's displays that
// answer in time, X11 first (Xwayland, or a plain X session), then Wayland. Only a display the
// session names is checked.
[[nodiscard]] WindowPlatforms ChooseWindowPlatforms();
