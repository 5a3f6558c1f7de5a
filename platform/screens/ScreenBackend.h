// Where a window is shown: the desktop screen (a GTK window) or the
// headless screen (an offscreen image). Both draw the window's tree with
// the same renderer at the platform clock's time, so a snapshot is what
// the screen shows, and both take touches the same way, from the pointer
// or injected by position.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <string>

namespace platform {

class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    ScreenBackend(const ScreenBackend&) = delete;
    ScreenBackend& operator=(const ScreenBackend&) = delete;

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

    // Runs the main run loop for `seconds` of real time, or, for 0, until
    // the screen is closed (the headless screen is never closed).
    virtual void run(double seconds) = 0;
    // Whether the user closed the screen.
    virtual bool isClosed() const { return false; }

    // Whether an animation or a transition is running anywhere in the tree.
    static bool treeAnimates(View&);

protected:
    explicit ScreenBackend(Window&, double scale = 1.0);

private:
    Ref<Window> m_window;
    double m_scale;
    RefPtr<Touch> m_touch;
};

} // namespace platform
