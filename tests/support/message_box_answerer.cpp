/*
 * Drives message boxes from a 10 ms timer that keeps firing inside the boxes' own event loops. A
 * tick takes the active modal box, ties it to the front of a queue of steps, and then clicks it or
 * leaves it for the program to close. Steps leave the queue in script order, and finished() waits
 * until the queue is empty and the boxes left open are closed, or until the limit has passed.
 * Ticks run on the thread that made the answerer, so that thread must process events.
 */
#include "support/message_box_answerer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

QString Describe(const QMessageBox& box)
{
    // The buttons are printed as a hex mask: Yes and No together give 0x14000.
    return QStringLiteral("icon %1, caption \"%2\", text \"%3\", buttons 0x%4")
        .arg(box.icon())
        .arg(box.windowTitle(), box.text())
        .arg(static_cast<unsigned>(box.standardButtons()), 0, 16);
}

bool Matches(const ExpectedBox& expected, const QMessageBox& box)
{
    return box.icon() == expected.icon && box.text() == expected.text &&
           box.windowTitle() == expected.caption && box.standardButtons() == expected.buttons;
}

}  // namespace

class MessageBoxAnswerer::Poll {
public:
    Poll(std::vector<ExpectedBox> script, std::chrono::milliseconds limit)
        : pending(script.begin(), script.end()), deadline(limit)
    {
        clock.start();
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start();
    }

    bool Done() const
    {
        // A box that has been deleted counts as closed, because its QPointer has turned null.
        return pending.empty() && std::none_of(leftOpen.begin(), leftOpen.end(), IsOpen);
    }
    bool TimedOut() const { return std::chrono::milliseconds(clock.elapsed()) > deadline; }

private:
    struct Step {
        ExpectedBox expected;
        QPointer<QMessageBox> box;  // the box this step was found on
        QElapsedTimer open;
    };

    void Tick()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (TimedOut() && !reportedTimeOut && !Done()) {
            reportedTimeOut = true;
            if (!pending.empty())
                ADD_FAILURE() << "message box not seen in time: \""
                              << pending.front().expected.text.toStdString() << '"';
            else
                ADD_FAILURE() << "message box left open by the program";
        }
        if (box == nullptr || box->isHidden())
            return;
        // Past the limit a box is closed with result 0 and no further failure, so the code waiting
        // on it can return.
        if (TimedOut()) {
            box->done(0);
            return;
        }
        if (std::find(leftOpen.begin(), leftOpen.end(), box) != leftOpen.end())
            return;
        if (!pending.empty()) {
            Step& next = pending.front();
            // The step is tied to its box on the first match, so whileOpen runs once and later
            // ticks know the box by its address, even if its text has changed.
            if (next.box == nullptr && Matches(next.expected, *box)) {
                next.box = box;
                next.open.start();
                if (next.expected.whileOpen)
                    next.expected.whileOpen();
            }
            if (next.box == box) {
                if (next.expected.answer == QMessageBox::NoButton) {
                    leftOpen.emplace_back(box);
                    pending.pop_front();
                } else if (std::chrono::milliseconds(next.open.elapsed()) >=
                           next.expected.holdFor) {
                    // The answer is copied and the step popped before the click, because popping
                    // destroys the step and click() runs the box's handlers at once. With holdFor
                    // at 25 ms, the click comes on about the third tick after the box was found.
                    const QMessageBox::StandardButton answer = next.expected.answer;
                    pending.pop_front();
                    box->button(answer)->click();
                }
                return;
            }
            for (const Step& later : pending) {
                if (later.box == nullptr && Matches(later.expected, *box))
                    return;
            }
        }
        ADD_FAILURE() << "unexpected message box: " << Describe(*box).toStdString();
        box->done(0);
    }

    static bool IsOpen(const QPointer<QMessageBox>& box)
    {
        return box != nullptr && box->isVisible();
    }

    std::deque<Step> pending;
    std::vector<QPointer<QMessageBox>> leftOpen;  // found, for the program to close
    std::chrono::milliseconds deadline;
    QElapsedTimer clock;
    QTimer timer;
    bool reportedTimeOut = false;
};

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<ExpectedBox> script,
                                       std::chrono::milliseconds limit)
    : poll(std::make_unique<Poll>(std::move(script), limit))
{
}

// Defined here because unique_ptr needs the complete Poll to delete it.
MessageBoxAnswerer::~MessageBoxAnswerer() = default;

bool MessageBoxAnswerer::finished()
{
    // qWaitFor processes events while it waits, which lets the timer tick.
    static_cast<void>(QTest::qWaitFor([this] { return poll->Done() || poll->TimedOut(); }, 60'000));
    return poll->Done();
}

ExpectedBox LoadQuestion(const QString& question, QMessageBox::StandardButton answer)
{
    return {QMessageBox::Question, question, QStringLiteral("Load in progress..."),
            QMessageBox::Yes | QMessageBox::No, answer};
}
