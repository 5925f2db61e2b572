#include "bench/window_run.h"

#include "app/help_file_path.h"
#include "app/transmit_notice_event.h"
#include "app/updater_dlg.h"
#include "bench/allocation_counter.h"
#include "bench/cpu_time.h"
#include "platform/clock.h"
#include "support/simulated_output.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

constexpr const char* completionCaption = "Transmission complete...";

// Watches the application's events: counts the window's wake-ups (notices and timers) and
// answers the first message box, noting what it was and when it came. An event filter rather
// than a polling timer, so that watching adds no wake-ups of its own during the transfer.
class Watcher final : public QObject {
public:
    Watcher(QObject& watchedWindow, WindowRun& record, std::function<void()> whenAnswered)
        : window(watchedWindow), run(record), answered(std::move(whenAnswered))
    {
    }

    void Start()
    {
        run.updateMicroseconds = platform::systemClock().microseconds();
        cpuAtStart = ProcessCpuMicroseconds();
        threadCpuAtStart = ThreadCpuMicroseconds();
        processAtStart = alloc_count::process();
        threadAtStart = alloc_count::thisThread();
        counting = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!counting)
            return false;
        if (watched == &window) {
            if (event->type() == TransmitNoticeEvent::NoticeType())
                ++run.notices;
        } else if (event->type() == QEvent::SockAct && IsWakeUpTimer(*watched)) {
            ++run.timers;
        } else if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                Answer(*box);
        }
        return false;
    }

private:
    // The window's wake-up timer expires through the notifier of its timer descriptor.
    bool IsWakeUpTimer(const QObject& object) const
    {
        const QObject* timer = object.parent();
        return timer != nullptr && timer->parent() == &window &&
               qobject_cast<const TickTimer*>(timer);
    }

    void Answer(QMessageBox& box)
    {
        run.boxMicroseconds = platform::systemClock().microseconds();
        run.cpuMicroseconds = ProcessCpuMicroseconds() - cpuAtStart;
        run.windowThreadCpuMicroseconds = ThreadCpuMicroseconds() - threadCpuAtStart;
        run.processAllocations = alloc_count::process() - processAtStart;
        run.windowThreadAllocations = alloc_count::thisThread() - threadAtStart;
        run.peakResidentKilobytes = PeakResidentKilobytes();
        counting = false;

        run.completed = box.windowTitle() == QLatin1String(completionCaption) &&
                        box.icon() == QMessageBox::Information;
        if (!run.completed)
            run.otherBox = box.windowTitle() + QStringLiteral(": ") + box.text();
        // Clicked from the box's own event loop, as a user would.
        QMetaObject::invokeMethod(
            &box, [&box] { box.buttons().value(0)->click(); }, Qt::QueuedConnection);
        answered();
    }

    QObject& window;
    WindowRun& run;
    const std::function<void()> answered;
    bool counting = false;
    std::uint64_t cpuAtStart = 0;
    std::uint64_t threadCpuAtStart = 0;
    std::uint64_t processAtStart = 0;
    std::uint64_t threadAtStart = 0;
};

std::vector<SentChunk> SentChunks(const midi::SimulatedOutputService& outputs)
{
    std::vector<SentChunk> chunks;
    for (const auto& queued : outputs.queued())
        chunks.push_back({queued.length, queued.microseconds});
    return chunks;
}

std::vector<std::uint8_t> ReceivedBytes(const midi::SimulatedOutputService& outputs)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& byte : outputs.received())
        bytes.push_back(byte.value);
    return bytes;
}

}  // namespace

WindowRun RunWindow(std::chrono::milliseconds limit)
{
    WindowRun run;
    midi::SimulatedOutputService outputs({{"Simulated MIDI Out", midi::Technology::hardwarePort}});
    UpdaterDlg dlg(outputs, HelpFilePathFor(QCoreApplication::applicationFilePath()));
    auto* update = dlg.findChild<QPushButton*>(QStringLiteral("updateButton"));
    auto* exit = dlg.findChild<QPushButton*>(QStringLiteral("exitButton"));

    // Once the box has been answered and the transfer closed, leave as a user would.
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, &dlg, [&] {
        if (!outputs.portOpen()) {
            leave.stop();
            exit->click();
        }
    });
    Watcher watcher(dlg, run, [&leave] { leave.start(10); });
    qApp->installEventFilter(&watcher);

    QTimer::singleShot(0, &dlg, [&watcher, update] {
        watcher.Start();
        update->click();
    });
    // A transfer that never ends must not hang the benchmark.
    QTimer::singleShot(limit, &dlg, [&] {
        if (run.boxMicroseconds == 0) {
            run.otherBox = QStringLiteral("no message box in time");
            dlg.done(0);
        }
    });
    dlg.exec();
    qApp->removeEventFilter(&watcher);

    run.chunks = SentChunks(outputs);
    run.received = ReceivedBytes(outputs);
    return run;
}
