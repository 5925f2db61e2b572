#pragma once

#include "platform/midi/output_service.h"

#include <QApplication>
#include <QString>

#include <memory>

// The application object: owns the Qt application and the machine's MIDI output service,
// and runs the update window.
class UpdaterApp {
public:
    UpdaterApp(int& argc, char** argv);

    // Runs the update window until it ends; returns false, as nothing is left to run then.
    bool InitInstance();

private:
    QApplication application;
    std::unique_ptr<midi::OutputService> midiOut;
    QString helpFilePath;
};
