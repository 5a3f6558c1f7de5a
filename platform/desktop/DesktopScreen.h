// The screen as a GTK 4 window: the window's view tree is drawn with Cairo
// into a drawing area at the screen's point size (scaled on high-density
// displays), mouse presses and drags become touches, and the frame clock
// redraws while anything animates or changes.
#pragma once

#include "platform/Window.h"

#include <string>

namespace platform {

class DesktopScreen {
public:
    // Opens a top-level window titled `title` showing the platform window.
    DesktopScreen(Window&, const std::string& title);
    ~DesktopScreen();
    DesktopScreen(const DesktopScreen&) = delete;
    DesktopScreen& operator=(const DesktopScreen&) = delete;

    // Whether a display can be opened (GTK initialises).
    static bool isAvailable();
    // Runs until the window is closed.
    void run();

    struct Internals;

private:
    Internals* m_internals;
};

} // namespace platform
