#pragma once

#include <QByteArray>

#include <cstdint>

class QWidget;

// The window manager's notice that a window's frame extents are set (_NET_FRAME_EXTENTS on
// X11). Where the window system knows the frame before the first paint there is none.
class FrameExtentsNotice {
public:
    // Asks, without waiting, for what tells the notice from other events.
    FrameExtentsNotice();
    ~FrameExtentsNotice();
    FrameExtentsNotice(const FrameExtentsNotice&) = delete;
    FrameExtentsNotice& operator=(const FrameExtentsNotice&) = delete;

    // Whether the notice can come, among the application's native events.
    [[nodiscard]] bool Expected() const;
    // Whether the native event `message` of `eventType` is the notice for `window`.
    [[nodiscard]] bool Is(const QByteArray& eventType, void* message, const QWidget& window);

private:
    // The atom of _NET_FRAME_EXTENTS, asked for without waiting: 0 until its reply is read.
    unsigned atomRequest = 0;
    std::uint32_t extentsAtom = 0;
};
