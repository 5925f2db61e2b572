#pragma once

#include "app/frame_extents.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// Keeps a window's frame centred on the screen's available area, or on another window's frame,
// until the window manager has framed it. Qt places a new window by a guess of its frame; at
// the first paint the frame is known where the window manager framed the window before mapping
// it. On X11 it may report the frame's extents (_NET_FRAME_EXTENTS) only after that paint: the
// frame is then centred once more. The extents come as the window is framed, before the user can
// drag that frame, so no move of the user's is undone. Lives as long as the window.
class FrameCentring : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Centres `window`'s frame on `owner`'s, or on the screen's available area without one.
    FrameCentring(QWidget& window, const QWidget* owner);
    ~FrameCentring() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void Centre();

    QWidget& window;
    const QWidget* const owner;
    bool painted = false;
    FrameExtentsNotice extentsNotice;
};
