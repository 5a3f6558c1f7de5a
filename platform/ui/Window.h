// The root of a view tree shown on a screen. Windows stack on the screen
// in the application's order, each drawn with its alpha over the ones
// below; the key window receives the keys and, where it lies, the touches.
#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/View.h"

namespace platform {

// Where a window stacks: a window is always above the windows of lower
// levels, whichever was shown last.
enum class WindowLevel : int {
    Normal = 0,
    // Alerts and action sheets: above every page, even one that comes up
    // while they are shown.
    Alert = 2000,
};

class Window : public View {
public:
    static Ref<Window> create(Rect frame) { return adoptRef(*new Window(frame)); }
    ~Window() override;

    const char* className() const override { return "Window"; }
    bool isWindowView() const override { return true; }
    Window* window() const override { return const_cast<Window*>(this); }

    // Makes this the key window and shows it on top of the others.
    void makeKeyAndVisible();
    // Makes this the key window where it is in the stack.
    void makeKeyWindow();
    // Shows it on top of the others without making it key.
    void makeVisible();
    // Takes it off the screen; a key window hands the keys to the topmost
    // window that stays.
    void removeFromScreen();
    bool isKeyWindow() const;
    static Window* keyWindow();
    // Whether the window is in the application's stack.
    bool isOnScreen() const;

    WindowLevel windowLevel() const { return m_windowLevel; }
    // Takes effect the next time the window is shown.
    void setWindowLevel(WindowLevel level) { m_windowLevel = level; }

    // A key pressed while this is the key window: offered to the views,
    // front to back, until one takes it.
    // The first responder gets it before the other views.
    bool dispatchKey(Key);
    // Text typed while this is the key window, as UTF-8: handed to the
    // first responder. Whether one took it.
    bool dispatchText(const std::string&);

    // The view that gets keys and text first, if any.
    View* firstResponder() const { return m_firstResponder.get(); }

private:
    explicit Window(Rect frame)
        : View(frame)
    {
    }

    friend class View;
    WindowLevel m_windowLevel { WindowLevel::Normal };
    WeakPtr<View> m_firstResponder;
};

} // namespace platform
