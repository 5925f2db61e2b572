#include "app/updater_app.h"

#include "app/help_file_path.h"
#include "app/updater_dlg.h"

UpdaterApp::UpdaterApp(int& argc, char** argv)
    : application(argc, argv),
      midiOut(midi::makeSystemOutputService()),
      helpFilePath(HelpFilePathFor(QCoreApplication::applicationFilePath()))
{
    // A Wayland compositor matches the window to the desktop file by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(UPDATER_APP_ID));
}

bool UpdaterApp::InitInstance()
{
    // Qt draws the platform's own control style: there is no 3D look to switch on.
    auto dlg = std::make_unique<UpdaterDlg>(*midiOut, helpFilePath);
    // The window is the application's only one; its end, below, is the end of the program.
    dlg->exec();
    // Destroying the window closes its transmitter, and with it any open MIDI port.
    dlg.reset();
    return false;
}
