// A screen without a display: the window is drawn into an offscreen image
// at the platform clock's time, and touches are injected by position.
// Tests and tools use it to take PNG snapshots and to tap views.
#pragma once

#include "platform/Image.h"
#include "platform/Window.h"

#include <string>

namespace platform {

class HeadlessScreen {
public:
    explicit HeadlessScreen(Window&, double scale = 1.0);

    Window& window() { return m_window; }
    // The window as it appears now.
    Ref<Image> snapshot();
    bool saveSnapshot(const std::string& path);

    // One finger: down, moves, up (or cancelled), in window coordinates.
    void touchDown(Point);
    void touchMove(Point);
    void touchUp(Point);
    void touchCancel();
    // Down and up at the same point.
    void tap(Point);

private:
    Ref<Window> m_window;
    double m_scale;
    RefPtr<Touch> m_touch;
};

} // namespace platform
