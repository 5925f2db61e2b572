#include "app/updater_app.h"

int main(int argc, char** argv)
{
    UpdaterApp app(argc, argv);
    return app.InitInstance() ? QApplication::exec() : 0;
}
