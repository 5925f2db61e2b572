#include "app/updater_dlg.h"

#include "app/frame_centring.h"
#include "app/transmit_notice_event.h"
#include "help/about_dlg.h"
#include "help/show_instructions.h"
#include "resources/dialog_units.h"
#include "resources/load_resource_copy.h"
#include "resources/resource_icon.h"
#include "resources/resource_text.h"
#include "ui_updater_dlg.h"

#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWhatsThis>
#include <QWindow>

#include <cstdlib>
#include <utility>

namespace {

// The unit needs at least this much of an image to make sense of it.
constexpr std::uint32_t minimumImageSize = 6;

// The Update button's captions once a transfer has started: no mnemonic any more.
constexpr const char* readyCaption = "Update";
constexpr const char* transferringCaption = "Cancel";
constexpr const char* loadQuestionCaption = "Load in progress...";
constexpr const char* updateCompleteText =
    "Update Complete!\n\nThe Tessaro display should soon change from\n"
    "the download progress screen to the Firmware menu.\n"
    "If this does not occur within 1 minute, retry the update.\n";

// A pop-up dialog frame with caption, window menu, close and context-help buttons; no
// minimise or maximise box.
constexpr Qt::WindowFlags frameFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// A port's name as the list shows it: Qt draws text after a tab as a column of its own, out of
// sight, so control characters become spaces.
QString ListedName(const std::string& name)
{
    QString listed = QString::fromStdString(name);
    for (QChar& character : listed)
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    return listed;
}

}  // namespace

UpdaterDlg::UpdaterDlg(midi::OutputService& outputs, QString helpFile, QWidget* parent)
    : QDialog(parent, frameFlags),
      midiOut(outputs),
      helpFilePath(std::move(helpFile)),
      record({UPDATER_PROGRAM_VERSION, UPDATER_BUILD_VERSION, UPDATER_IMAGE_VERSION}),
      icon(LoadResourceIcon(resourceIcon))
{
    Ui::UpdaterDlg ui;
    ui.setupUi(this);
    ApplyDialogUnits(*this);
    FitDropDownList(*ui.portList);
    // The right edge of the window's content.
    FitStaticTexts(*this, 223);
    DoDataExchange(ui);

    OnInitDialog();

    connect(updateButton, &QPushButton::clicked, this, &UpdaterDlg::OnUpdate);
    connect(exitButton, &QPushButton::clicked, this, &UpdaterDlg::OnExit);
    connect(&wakeUpTimer, &TickTimer::timeout, this, &UpdaterDlg::OnTimer);
    connect(instructionsButton, &QPushButton::clicked, this, &UpdaterDlg::ShowInstructions);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            &UpdaterDlg::ShowInstructions);
}

UpdaterDlg::~UpdaterDlg() = default;

void UpdaterDlg::DoDataExchange(const Ui::UpdaterDlg& ui)
{
    topText = ui.topText;
    exitButton = ui.exitButton;
    progress = ui.progress;
    updateButton = ui.updateButton;
    portList = ui.portList;
    instructionsButton = ui.instructionsButton;
}

// Ends with the focus on the first tab stop, the port list, as Qt gives it when shown.
void UpdaterDlg::OnInitDialog()
{
    systemMenu->AddAbout(LoadResourceString(resourceAboutMenuText));

    setWindowIcon(icon);
    topText->setText(QStringLiteral("This program will update your Tessaro to version f1.30"));

    FillPortList();
    if (portList->count() == 0) {
        portList->addItem(QStringLiteral("<No MIDI output port available>"));
        updateButton->setEnabled(false);
    }
    portList->setCurrentIndex(0);
    progress->setRange(0, 100);
    transmitter.SetNotify(this, WM_TRANSMIT_NOTIFY);
}

// Hardware ports and the mapper, in the service's order; synthesizers and devices whose
// capabilities cannot be read are left out. Each entry carries its device index.
void UpdaterDlg::FillPortList()
{
    const std::uint32_t devices = midiOut.deviceCount();
    for (std::uint32_t index = 0; index < devices; ++index) {
        midi::DeviceCaps caps;
        if (midiOut.deviceCaps(index, caps) != midi::success)
            continue;
        if (caps.technology != midi::Technology::hardwarePort &&
            caps.technology != midi::Technology::mapper)
            continue;
        portList->addItem(ListedName(caps.name), QVariant::fromValue(index));
    }
}

void UpdaterDlg::post(std::uint32_t message, std::int32_t value) noexcept
{
    QCoreApplication::postEvent(this, new TransmitNoticeEvent(message, value));
}

void UpdaterDlg::customEvent(QEvent* event)
{
    if (event->type() != TransmitNoticeEvent::NoticeType()) {
        QDialog::customEvent(event);
        return;
    }
    if (static_cast<TransmitNoticeEvent*>(event)->message == WM_TRANSMIT_NOTIFY)
        pump.OnTransmitNotify();
}

bool UpdaterDlg::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::QueryWhatsThis:
        // Help is offered over the whole window, whatever the pointer is on.
        event->accept();
        return true;
    case QEvent::ChildPolished:
        CentreBoxOnFrame(static_cast<QChildEvent*>(event)->child());
        return QDialog::event(event);
    case QEvent::WhatsThis:
        // The help button, then a click into the window: where it landed does not matter.
        QWhatsThis::leaveWhatsThisMode();
        ShowInstructions();
        return true;
    default:
        return QDialog::event(event);
    }
}

// Every box of the window (About, the transfer's ends, its questions, the instructions') is
// polished as it is first shown: its frame is then centred on the window's, as the window's is
// on the screen.
void UpdaterDlg::CentreBoxOnFrame(QObject* child)
{
    auto* box = qobject_cast<QDialog*>(child);
    if (box != nullptr && box->isWindow() &&
        box->findChild<FrameCentring*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new FrameCentring(*box, this);
}

void UpdaterDlg::ShowInstructions()
{
    help::ShowInstructions(*this, helpFilePath);
}

void UpdaterDlg::contextMenuEvent(QContextMenuEvent* event)
{
    if (!systemMenu->TakeContextMenu(*event))
        QDialog::contextMenuEvent(event);
}

bool UpdaterDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    return systemMenu->TakeNativeEvent(eventType, message, result) ||
           QDialog::nativeEvent(eventType, message, result);
}

void UpdaterDlg::OnSysCommand(unsigned command)
{
    if ((command & 0xFFF0) == IDM_ABOUT) {
        AboutDlg about(this);
        about.exec();
        return;
    }
    // What the platform does with the standard commands; Close is the only one here.
    if ((command & 0xFFF0) == SC_CLOSE)
        close();
}

void UpdaterDlg::OnUpdate()
{
    if (transmitter.IsOpen()) {
        if (AskDuringLoad(QStringLiteral("Do you really want to cancel?")) != QMessageBox::Yes)
            return;
        pump.Cancel();
        updateButton->setText(QString::fromUtf8(readyCaption));
        progress->setValue(0);
        return;
    }

    std::uint32_t length = 0;
    std::uint8_t* image = LoadResourceCopy(resourceApplicationImage, length, resourceTypeRawData);
    if (image == nullptr || length < minimumImageSize) {
        std::free(image);
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Internal error"),
                        QStringLiteral("Failed to load application image."), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    record.Started(portList->currentText().toStdString(), length);
    if (!pump.Start(portList->currentData().toUInt(), image, length))
        return;
    // The first chunk is on its way; the transmitter's notices drive the rest.
    updateButton->setText(QString::fromUtf8(transferringCaption));
    progress->setValue(0);
}

void UpdaterDlg::OnExit()
{
    if (transmitter.IsOpen() &&
        AskDuringLoad(QStringLiteral("Do you really want to exit?")) != QMessageBox::Yes)
        return;
    // Posted, as a quit request is: the window ends after this handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { done(0); }, Qt::QueuedConnection);
}

void UpdaterDlg::done(int result)
{
    pump.WindowClosed();
    QDialog::done(result);
}

void UpdaterDlg::OnTimer()
{
    // Every timer is used once.
    wakeUpTimer.stop();
    pump.OnTimer();
}

void UpdaterDlg::SetWakeUp(std::int32_t milliseconds)
{
    wakeUpTimer.start(milliseconds);
}

void UpdaterDlg::ShowProgress(int percent)
{
    progress->setValue(percent);
}

void UpdaterDlg::TransferEnded()
{
    updateButton->setText(QString::fromUtf8(readyCaption));
}

void UpdaterDlg::ShowOutcome(const TransferOutcome& outcome)
{
    // A Cancel, or the window's end, shows no box.
    if (outcome.end != TransferEnd::done && outcome.end != TransferEnd::failed) {
        record.Ended(outcome);
        return;
    }
    CloseLoadQuestion();
    // The transfer is over: the machine may sleep again while the box waits.
    record.Ended(outcome);
    const bool completed = outcome.end == TransferEnd::done;
    QMessageBox box(completed ? QMessageBox::Information : QMessageBox::Critical,
                    QString::fromUtf8(outcome.texts.caption),
                    QString::fromUtf8(completed ? updateCompleteText : outcome.texts.message),
                    QMessageBox::Ok, this);
    box.exec();
}

QMessageBox::StandardButton UpdaterDlg::AskDuringLoad(const QString& question)
{
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(loadQuestionCaption), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    loadQuestion = &box;
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    // The transfer ended while the question was open, perhaps just after Yes: there is
    // nothing left to cancel, and its outcome has been shown.
    const bool outlived = loadQuestion == nullptr;
    loadQuestion = nullptr;
    return outlived ? QMessageBox::No : answer;
}

// The outcome's box must not open over a question about a transfer that has ended.
void UpdaterDlg::CloseLoadQuestion()
{
    if (loadQuestion == nullptr)
        return;
    loadQuestion->done(QMessageBox::No);
    loadQuestion = nullptr;
}
