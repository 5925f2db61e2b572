#include "app/updater_app.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
namespace {

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

} // namespace
#endif

int main(int argc, char** argv)
{
#ifndef _WIN32
    // Without a display Qt aborts with advice to reinstall, which does not help. Windows
    // always has its desktop, and no such variables.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        std::fputs("tessaro-updater needs a desktop session: none of DISPLAY, WAYLAND_DISPLAY "
                   "and QT_QPA_PLATFORM is set.\n",
                   stderr);
        return 1;
    }
#endif
    UpdaterApp app(argc, argv);
    return app.InitInstance() ? QApplication::exec() : 0;
}
