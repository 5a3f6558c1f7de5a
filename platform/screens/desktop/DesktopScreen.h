// The screen as a GTK 4 window: the window's view tree is drawn with Cairo
// into a drawing area at the screen's point size (scaled on high-density
// displays), mouse presses and drags become touches, and the frame clock
// redraws while anything animates or changes.
#pragma once

#include "platform/screens/ScreenBackend.h"

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace platform {

class DesktopScreen final : public ScreenBackend {
public:
    // Opens a top-level window titled `title` showing the platform window.
    DesktopScreen(Window&, const std::string& title);
    ~DesktopScreen() override;

    // Whether a display can be opened (GTK initialises).
    static bool isAvailable();
    // Runs until the window is closed (or for `seconds`, when positive).
    void run(double seconds = 0) override;
    bool isClosed() const override;

    // A press of the pointer or a finger, in window coordinates, as the
    // window's press gesture hands it on: one that lands on a page (a web
    // view is what a touch there would go to) is the page's, and the
    // rest of it does not come here; any other goes to our views as a
    // touch, and the pages never see it.
    enum class PressOwner {
        Views,
        Page,
    };
    PressOwner beginPress(Point);
    void movePress(Point);
    void endPress(Point);

    // What the window shows, pages included, as GTK last drew it; null
    // once it is closed.
    RefPtr<Image> windowPicture();
    // The window's real picture, pages included.
    Ref<Image> pictureOfScreen() override;

    // Native widgets over the drawing area (web pages): each sits at a
    // rectangle in window coordinates, clipped to the window, above the
    // drawing of our views; what of ours lies over a page is drawn once
    // more, above the pages (ScreenBackend::drawWindowsOverPages). The
    // screen shown now takes them; false when there is none.
    static bool addNativeChild(GtkWidget*);
    static void placeNativeChild(GtkWidget*, Rect frameInWindow);
    static void removeNativeChild(GtkWidget*);

    struct Internals;

private:
    // Handed to GTK's callbacks as their data; the widgets that call them
    // are destroyed before it.
    std::unique_ptr<Internals> m_internals;
};

} // namespace platform
