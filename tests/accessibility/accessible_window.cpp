// The update window on the simulated port, for the screen reader's check: "fail" makes the
// port fail the third chunk's write.
#include "app/updater_dlg.h"
#include "support/simulated_output.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    midi::SimulatedOutputService outputs({{"Unit MIDI 1", midi::Technology::hardwarePort}});
    if (argc > 1 && std::strcmp(argv[1], "fail") == 0) {
        midi::SimulatedOutputService::Faults faults;
        faults.failWriteAt = 2;
        outputs.setFaults(faults);
    }
    UpdaterDlg window(outputs, QString());
    return window.exec();
}
