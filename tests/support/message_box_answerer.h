#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A message box a user should see, and the button they click on it. With the answer NoButton
// the user leaves it open and the program must close it itself.
struct ExpectedBox {
    QMessageBox::Icon icon;
    QString text;
    QString caption;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton answer;
    // Runs once when the box is found, before it is answered.
    std::function<void()> whileOpen = {};
    // How long the box stays open before it is answered.
    std::chrono::milliseconds holdFor{0};
};

// Answers message boxes the way a user would, from inside their own event loops: every ~10 ms
// it looks at the active modal widget, checks it against the next expected box (icon, text,
// caption, buttons) and clicks the answer. A box that is expected later is left open, as a
// question under a box shown over it is. Any other box, the script not done in time, or a box
// left open that the program has not closed by then fails the test, and the box is closed so
// that the test goes on. Keep it alive while no further box may appear.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(std::vector<ExpectedBox> script,
                                std::chrono::milliseconds limit = std::chrono::seconds(15));
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Waits until every expected box has been answered, at most until the limit.
    [[nodiscard]] bool finished();

    class Poll;

private:
    std::unique_ptr<Poll> poll;
};

// The two questions asked while a transfer runs, answered with `answer`.
ExpectedBox LoadQuestion(const QString& question, QMessageBox::StandardButton answer);
