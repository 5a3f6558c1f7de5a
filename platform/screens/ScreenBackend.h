// Where windows are shown: the desktop screen (a GTK window) or the
// headless screen (an offscreen image). A screen is made for one window,
// its size, and shows it with the application's windows stacked over it,
// bottom to top, each with its alpha. Both draw with the same renderer at
// the platform clock's time, so a snapshot is what the screen shows, and
// both take touches and keys the same way, from the pointer and keyboard
// or injected.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace platform {

class GraphicsContext;

class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    ScreenBackend(const ScreenBackend&) = delete;
    ScreenBackend& operator=(const ScreenBackend&) = delete;

    Window& window() { return m_window; }
    // The windows the screen shows, bottom to top: its own and the shown
    // windows above it in the application's order, hidden ones left out.
    std::vector<Window*> visibleWindows() const;
    // Draws them into the context, whose current transform is the screen's
    // window's coordinate space.
    void drawWindows(GraphicsContext&, double time);
    // Where web pages show themselves above that drawing (the desktop
    // screen's native pages), what of ours lies over them: in the topmost
    // window that shows a page, the views drawn after its last page, and
    // the windows above it; cut to the pages' rectangles, since elsewhere
    // the drawing under the pages shows all of it already. Nothing while
    // no page is shown.
    void drawWindowsOverPages(GraphicsContext&, double time);
    // The window as it appears now.
    Ref<Image> snapshot();
    // What the user sees now, as a PNG file: the snapshot, or on a screen
    // that shows pages as widgets of its own, the screen's real picture.
    bool saveSnapshot(const std::string& path);

    // One finger: down, moves, up (or cancelled), in the coordinates of
    // the screen's window. It goes to the key window where that contains
    // the point, else to the topmost window that does.
    void touchDown(Point);
    // The view that a touch going down at the point would go to; null
    // where no window takes it.
    View* viewForTouchAt(Point);
    void touchMove(Point);
    void touchUp(Point);
    void touchCancel();
    // Down and up at the same point.
    void tap(Point);
    // A key pressed: handed to the key window, if the screen shows it.
    // Whether a view took it.
    bool keyDown(Key);
    // Text typed (UTF-8): handed to the key window's first responder, if
    // the screen shows that window. Whether a view took it.
    bool typeText(const std::string&);

    // Runs the main run loop for `seconds` of real time, or, for 0, until
    // the screen is closed (the headless screen is never closed).
    virtual void run(double seconds) = 0;
    // Whether the user closed the screen.
    virtual bool isClosed() const { return false; }
    // What saveSnapshot writes.
    virtual Ref<Image> pictureOfScreen() { return snapshot(); }

    // Whether an animation or a transition is running anywhere in the tree.
    static bool treeAnimates(View&);
    // Whether one runs in any window the screen shows.
    bool windowsAnimate() const;

protected:
    explicit ScreenBackend(Window&, double scale = 1.0);

private:
    struct TouchTarget {
        Window* window { nullptr };
        View* view { nullptr };
        Point location;
    };
    TouchTarget touchTargetAt(Point, Event&);
    Point locationInTouchWindow(Touch&, Point);

    Ref<Window> m_window;
    double m_scale;
    RefPtr<Touch> m_touch;
};

} // namespace platform
