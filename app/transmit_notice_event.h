#pragma once

#include <QEvent>

#include <cstdint>

// A transmitter's notice on its way to the window's thread: the posted (message, value) pair.
class TransmitNoticeEvent final : public QEvent {
public:
    TransmitNoticeEvent(std::uint32_t noticeMessage, std::int32_t noticeValue)
        : QEvent(NoticeType()), message(noticeMessage), value(noticeValue)
    {
    }

    // Registered with Qt on first use, from whichever thread posts first.
    static QEvent::Type NoticeType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    const std::uint32_t message;
    const std::int32_t value;
};
