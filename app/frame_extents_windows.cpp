#include "app/frame_extents.h"

// Windows frames a window as it is created: its frame is known at the first paint.
FrameExtentsNotice::FrameExtentsNotice() = default;

FrameExtentsNotice::~FrameExtentsNotice() = default;

bool FrameExtentsNotice::Expected() const
{
    return false;
}

bool FrameExtentsNotice::Is(const QByteArray&, void*, const QWidget&)
{
    return false;
}
