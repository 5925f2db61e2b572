#include "app/updater_app.h"
#include "platform/program_identity.h"

#ifndef _WIN32
#include "app/platform_start.h"
#include "app/window_platforms.h"

#include <cstdio>
#include <utility>
#endif

int main(int argc, char** argv)
{
    platform::announceProgramIdentity();
#ifndef _WIN32
    // What the session offers is checked before Qt starts, and a start that fails anyway ends
    // in one line of ours. Windows always has its desktop.
    WindowPlatforms platforms = ChooseWindowPlatforms();
    if (platforms.list.empty()) {
        std::fprintf(stderr, "%s\n", platforms.failure().c_str());
        return 1;
    }
    BeginPlatformStart(std::move(platforms));
#endif
    UpdaterApp app(argc, argv);
#ifndef _WIN32
    EndPlatformStart();
#endif
    return app.InitInstance() ? QApplication::exec() : 0;
}
