// A screen without a display: the window is drawn into an offscreen image
// when a snapshot is asked for. Tests and tools use it to take PNG
// snapshots and to tap views.
#pragma once

#include "platform/screens/ScreenBackend.h"

namespace platform {

class HeadlessScreen final : public ScreenBackend {
public:
    explicit HeadlessScreen(Window& window, double scale = 1.0)
        : ScreenBackend(window, scale)
    {
    }

    void run(double seconds) override;
};

} // namespace platform
