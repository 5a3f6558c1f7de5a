// An event: what the screen hands to the responders with a set of touches.
// Today it carries only the time it happened at.
#pragma once

namespace platform {

// The keys the system's views answer to; others arrive as Other.
enum class Key {
    Return,
    Escape,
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
