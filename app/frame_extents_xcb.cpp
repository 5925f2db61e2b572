/*
 * Recognises the X11 property change that announces a window's frame extents. The constructor
 * sends the atom request without waiting. Is() fetches the reply at the first property notice for
 * the window and compares atoms, and the destructor discards a reply that was not fetched.
 */
#include "app/frame_extents.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

xcb_connection_t* X11Connection()
{
    if (qGuiApp == nullptr)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

FrameExtentsNotice::FrameExtentsNotice()
{
    if (xcb_connection_t* connection = X11Connection(); connection != nullptr) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        // The 1 asks only for an atom that already exists: otherwise the reply carries 0 and Is()
        // stays false. The length passed, 18, leaves out the terminating null.
        atomRequest = xcb_intern_atom(connection, 1, sizeof name - 1, name).sequence;
    }
}

FrameExtentsNotice::~FrameExtentsNotice()
{
    // A reply never read would stay queued in the connection.
    if (xcb_connection_t* connection = X11Connection(); connection != nullptr && atomRequest != 0)
        xcb_discard_reply(connection, atomRequest);
}

bool FrameExtentsNotice::Expected() const
{
    return X11Connection() != nullptr;
}

bool FrameExtentsNotice::Is(const QByteArray& eventType, void* message, const QWidget& window)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask drops the top bit, which is set on events sent by another client. winId() would
    // create a missing native window, so the created state is tested first.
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
}
