#pragma once

#include "app/frame_centring.h"
#include "app/tick_timer.h"
#include "app/transfer_record.h"
#include "platform/midi/output_service.h"
#include "platform/notice_sink.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QString>

#include <cstdint>

namespace Ui {
class UpdaterDlg;
}

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// Window-menu commands: the About entry, and the standard Close.
inline constexpr unsigned IDM_ABOUT = 0x10;
inline constexpr unsigned SC_CLOSE = 0xF060;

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
#ifdef _WIN32
    // The system menu's About entry.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#else
    void contextMenuEvent(QContextMenuEvent* event) override;
#endif

private:
    // Binds the template's controls to the fields below, once.
    void DoDataExchange(const Ui::UpdaterDlg& ui);
    void OnInitDialog();
    void FillPortList();
    void OnSysCommand(unsigned command);
#ifndef _WIN32
    void ShowSystemMenu(const QPoint& globalPos);
#endif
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

#ifndef _WIN32
    // Stands in for the system menu, which the window manager owns here.
    QMenu systemMenu;
#endif
    FrameCentring centring{*this, nullptr};
    // The Cancel or Exit question while it is open; the transfer's end closes it.
    QMessageBox* loadQuestion = nullptr;
};
