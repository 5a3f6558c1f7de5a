// The root of a view tree shown on a screen. The key window receives the
// application's events.
#pragma once

#include "platform/ui/View.h"

namespace platform {

class Window : public View {
public:
    static Ref<Window> create(Rect frame) { return adoptRef(*new Window(frame)); }
    ~Window() override;

    const char* className() const override { return "Window"; }
    bool isWindowView() const override { return true; }
    Window* window() const override { return const_cast<Window*>(this); }

    // Makes this the key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static Window* keyWindow();

private:
    explicit Window(Rect frame)
        : View(frame)
    {
    }
};

} // namespace platform
