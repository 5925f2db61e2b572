#pragma once

#include "platform/tick_descriptor.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <optional>

// A one-shot timer that expires at the start of a tick of the system's millisecond clock, the
// clock the transmitter paces by. A Qt timer runs whole milliseconds from the moment it is
// armed, so it lands up to a millisecond into the tick at which the next chunk may go; when
// its own lateness then carries it into the following tick, that chunk goes a tick late, which
// cost about one chunk in five a millisecond.
class TickTimer final : public QObject {
    Q_OBJECT

public:
    explicit TickTimer(QObject* parent = nullptr);
    ~TickTimer() override;
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // Expires once the clock has moved on `milliseconds` ticks from the current one; arming
    // again replaces the previous expiry.
    void start(std::int32_t milliseconds);
    void stop();
    [[nodiscard]] bool isActive() const { return active; }

signals:
    void timeout();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void OnExpired();
    void Expire();

    const platform::TickDescriptor timerFd;
    // Only with a descriptor: Qt warns of a notifier on an invalid one at every wake-up.
    std::optional<QSocketNotifier> notifier;
    // Without a timer descriptor (none on Windows, none left on Linux), or when it would not
    // take the expiry, a Qt timer of whole milliseconds stands in.
    int fallbackTimer = 0;
    bool active = false;
};
