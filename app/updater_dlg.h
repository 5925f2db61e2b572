#pragma once

#include "app/frame_centring.h"
#include "app/tick_timer.h"
#include "app/transfer_record.h"
#include "app/window_menu.h"
#include "platform/midi/output_service.h"
#include "platform/notice_sink.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class UpdaterDlg;
}

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The program's only window: picks the MIDI output port and starts, follows and cancels the
// update. Every handler runs on the window's thread; the transmitter's notices reach it as
// posted events.
class UpdaterDlg : public QDialog, public platform::NoticeSink, private TransferPump::Window {
    Q_OBJECT

public:
    // `helpFilePath` is the application's help-file path; the instructions page goes beside it.
    UpdaterDlg(midi::OutputService& midiOut, QString helpFilePath, QWidget* parent = nullptr);
    ~UpdaterDlg() override;

    // Safe on any thread; the notice is handled later on the window's thread, in order.
    void post(std::uint32_t message, std::int32_t value) noexcept override;

    // Writes the instructions page beside the program and opens it.
    void ShowInstructions();

    // Escape, the close box and Exit: a transfer that runs ends with the window.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void customEvent(QEvent* event) override;
    // The window menu's events, however the platform delivers them.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Binds the template's controls to the fields below, once.
    void DoDataExchange(const Ui::UpdaterDlg& ui);
    void OnInitDialog();
    void FillPortList();
    void OnSysCommand(unsigned command);
    void CentreBoxOnFrame(QObject* child);

    void OnUpdate();
    void OnExit();
    void OnTimer();
    void SetWakeUp(std::int32_t milliseconds) override;
    void ShowProgress(int percent) override;
    void ShowOutcome(const TransferOutcome& outcome) override;
    void TransferEnded() override;
    QMessageBox::StandardButton AskDuringLoad(const QString& question);
    void CloseLoadQuestion();

    midi::OutputService& midiOut;
    const QString helpFilePath;

    // The one wake-up timer.
    TickTimer wakeUpTimer{this};
    SYXTransmitter transmitter{midiOut};
    TransferPump pump{transmitter, *this};
    TransferRecord record;
    QLabel* topText = nullptr;
    QPushButton* exitButton = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* updateButton = nullptr;
    QComboBox* portList = nullptr;
    QPushButton* instructionsButton = nullptr;
    // Qt draws it for the minimised window itself: no painting of our own is needed.
    QIcon icon;

    // The system menu, or the menu that stands in for it.
    const std::unique_ptr<WindowMenu> systemMenu =
        windowMenu(*this, [this](unsigned command) { OnSysCommand(command); });
    FrameCentring centring{*this, nullptr};
    // The Cancel or Exit question while it is open; the transfer's end closes it.
    QMessageBox* loadQuestion = nullptr;
};
