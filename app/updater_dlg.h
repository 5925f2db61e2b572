#pragma once

#include "app/tick_timer.h"
#include "platform/midi/output_service.h"
#include "platform/notice_sink.h"
#include "transmit/syx_transmitter.h"

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class UpdaterDlg;
}

class QComboBox;
class QProgressBar;
class QPushButton;

// The transmitter's wake-up notice, as the window knows it.
inline constexpr std::uint32_t WM_TRANSMIT_NOTIFY = 1035;
// Window-menu commands: the About entry, and the standard Close.
inline constexpr unsigned IDM_ABOUT = 0x10;
inline constexpr unsigned SC_CLOSE = 0xF060;

// The program's only window: picks the MIDI output port and starts, follows and cancels the
// update. Every handler runs on the window's thread; the transmitter's notices reach it as
// posted events.
class UpdaterDlg : public QDialog, public platform::NoticeSink {
    Q_OBJECT

public:
    // `helpFilePath` is the application's help-file path; the instructions page goes beside it.
    UpdaterDlg(midi::OutputService& midiOut, QString helpFilePath, QWidget* parent = nullptr);
    ~UpdaterDlg() override;

    // Safe on any thread; the notice is handled later on the window's thread, in order.
    void post(std::uint32_t message, std::int32_t value) noexcept override;

    // Writes the instructions page beside the program and opens it.
    void ShowInstructions();

protected:
    bool event(QEvent* event) override;
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DoDataExchange();
    void OnInitDialog();
    void FillPortList();
    void OnSysCommand(unsigned command);
    void ShowSystemMenu(const QPoint& globalPos);
    void CentreFrame();

    void OnUpdate();
    void OnExit();
    void OnTransmitNotify();
    void OnTimer();
    void PumpTransfer();
    void ShowUpdateComplete(const char* caption);
    void ShowFailure(const SYXTransmitter::Except& failure);
    QMessageBox::StandardButton AskDuringLoad(const QString& question);

    midi::OutputService& midiOut;
    const QString helpFilePath;

    bool timerPending = false;
    // The one wake-up timer, armed for at most 300 ms.
    TickTimer wakeUpTimer{this};
    SYXTransmitter transmitter{midiOut};
    // The template's controls, which the fields below are bound from.
    const std::unique_ptr<Ui::UpdaterDlg> ui;
    QPushButton* exitButton = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* updateButton = nullptr;
    QComboBox* portList = nullptr;
    // Qt draws it for the minimised window itself: no painting of our own is needed.
    QIcon icon;

    // Stands in for the system menu, which the window manager owns here.
    QMenu systemMenu;
    // The frame has been centred on the screen, with its size known.
    bool frameCentred = false;
    // Set while the completion box is open: the transmitter is still open then, and a
    // wake-up handled meanwhile must not report success a second time.
    bool reportingSuccess = false;
};
