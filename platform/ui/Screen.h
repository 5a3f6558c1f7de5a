// The device screen the system is laid out for: 320 by 480 points, with a
// 20-point status bar at the top.
#pragma once

#include "platform/graphics/Geometry.h"

namespace platform::Screen {

inline Rect bounds()
{
    return { 0, 0, 320, 480 };
}

// The screen less the status bar.
inline Rect applicationFrame()
{
    return { 0, 20, 320, 460 };
}

} // namespace platform::Screen
