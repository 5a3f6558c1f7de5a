// An event: what the screen hands to the responders with a set of touches.
// Today it carries only the time it happened at.
#pragma once

namespace platform {

// The keys the system's views answer to; others arrive as Other. Typed
// text does not come as keys: it arrives as UTF-8 through
// Window::dispatchText.
enum class Key {
    Return,
    Escape,
    Backspace,
    Other,
};

class Event {
public:
    explicit Event(double timestamp)
        : m_timestamp(timestamp)
    {
    }
    double timestamp() const { return m_timestamp; }

private:
    double m_timestamp;
};

} // namespace platform
