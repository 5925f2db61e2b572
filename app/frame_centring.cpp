#include "app/frame_centring.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

namespace {

#ifndef _WIN32
xcb_connection_t* X11Connection()
{
    if (qGuiApp == nullptr)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}
#endif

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
#ifndef _WIN32
    if (xcb_connection_t* connection = X11Connection(); connection != nullptr) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        atomRequest = xcb_intern_atom(connection, 1, sizeof name - 1, name).sequence;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
#endif
}

FrameCentring::~FrameCentring()
{
    if (QCoreApplication* application = QCoreApplication::instance(); application != nullptr)
        application->removeNativeEventFilter(this);
#ifndef _WIN32
    // A reply never read would stay queued in the connection.
    if (xcb_connection_t* connection = X11Connection(); connection != nullptr && atomRequest != 0)
        xcb_discard_reply(connection, atomRequest);
#endif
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
    if (eventType != "xcb_generic_event_t" || !IsFrameExtentsNotice(message))
        return false;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // Queued: Qt reads the new extents once it has seen this notice itself, after this filter.
    QMetaObject::invokeMethod(this, &FrameCentring::Centre, Qt::QueuedConnection);
    return false;
}

bool FrameCentring::IsFrameExtentsNotice(void* message)
{
#ifndef _WIN32
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY ||
        !window.testAttribute(Qt::WA_WState_Created))
        return false;
    const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
    if (notice->window != window.winId())
        return false;
    if (extentsAtom == 0 && atomRequest != 0) {
        xcb_connection_t* connection = X11Connection();
        // Asked for at construction: its reply came long before a notice of the window's own.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom_cookie_t{atomRequest}, nullptr);
        atomRequest = 0;
        if (reply != nullptr)
            extentsAtom = reply->atom;
        std::free(reply);
    }
    return extentsAtom != 0 && notice->atom == extentsAtom;
#else
    static_cast<void>(message);
    return false;
#endif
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
