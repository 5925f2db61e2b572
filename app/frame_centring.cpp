#include "app/frame_centring.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// A frame as the window system knows it; offscreen and without a window manager, the bare window.
QRect FrameOf(const QWidget& widget)
{
    const QWindow* handle = widget.windowHandle();
    return handle != nullptr ? handle->frameGeometry() : widget.frameGeometry();
}

}  // namespace

FrameCentring::FrameCentring(QWidget& centred, const QWidget* centredOn)
    : QObject(&centred),
      window(centred),
      owner(centredOn != nullptr ? centredOn->window() : nullptr)
{
    window.installEventFilter(this);
    if (extentsNotice.Expected())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameCentring::~FrameCentring()
{
    if (QCoreApplication* application = QCoreApplication::instance(); application != nullptr)
        application->removeNativeEventFilter(this);
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window && event->type() == QEvent::Paint && !painted) {
        painted = true;
        Centre();
    }
    return false;
}

bool FrameCentring::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!extentsNotice.Is(eventType, message, window))
        return false;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // Queued: Qt reads the new extents once it has seen this notice itself, after this filter.
    QMetaObject::invokeMethod(this, &FrameCentring::Centre, Qt::QueuedConnection);
    return false;
}

// A frame larger than its space keeps its title bar, with the close and help buttons, on the
// screen.
void FrameCentring::Centre()
{
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->screen() == nullptr)
        return;
    const QRect available = handle->screen()->availableGeometry();
    QRect frame = FrameOf(window);
    frame.moveCenter(owner != nullptr ? FrameOf(*owner).center() : available.center());
    // The window's own position, from the frame's extents: window managers differ in how they
    // read a frame position asked for once the window is mapped.
    const QMargins margins = handle->frameMargins();
    handle->setPosition(QPoint(std::max(frame.left(), available.left()) + margins.left(),
                               std::max(frame.top(), available.top()) + margins.top()));
}
