#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

// Runs `tick` every 10 ms on the test's thread, also inside the nested event loops of the
// menus and dialogs that a window opens, so a test can act on them.
class Poller {
public:
    explicit Poller(std::function<void()> tick)
    {
        QObject::connect(&timer, &QTimer::timeout, std::move(tick));
        timer.start(10);
    }

private:
    QTimer timer;
};
