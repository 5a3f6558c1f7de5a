// A finger on the screen, from the moment it goes down until it lifts or
// is cancelled. The screen moves one Touch object through its phases; the
// view the touch began in receives every phase.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Geometry.h"

#include <vector>

namespace platform {

class Touch;
class View;
class Window;

using TouchSet = std::vector<Ref<Touch>>;

class Touch : public RefCounted<Touch> {
public:
    enum class Phase {
        Began,
        Moved,
        Stationary,
        Ended,
        Cancelled,
    };
    static Ref<Touch> create(Window& window, Point locationInWindow, double timestamp) { return adoptRef(*new Touch(window, locationInWindow, timestamp)); }

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase) { m_phase = phase; }
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }
    // The view the touch began in; it receives every phase of the touch.
    View* view() const { return m_view.get(); }
    void setView(View*);
    Window* window() const { return m_window.get(); }
    Point locationInWindow() const { return m_location; }
    void setLocationInWindow(Point location) { m_location = location; }
    // The location in the view's coordinates (window coordinates for none).
    Point locationInView(const View*) const;

private:
    Touch(Window&, Point, double);
    WeakPtr<View> m_view;
    WeakPtr<Window> m_window;
    Point m_location;
    double m_timestamp;
    Phase m_phase { Phase::Began };
};

} // namespace platform
