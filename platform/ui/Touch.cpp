/*
 * Stores a touch's window, location and time, and converts its window location into a view's
 * coordinates, or returns it unchanged when there is no view.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Window.h"

namespace platform {

Touch::Touch(Window& window, Point location, double timestamp)
    : m_window(window)
    , m_location(location)
    , m_timestamp(timestamp)
{
}

void Touch::setView(View* view)
{
    m_view = view;
}

Point Touch::locationInView(const View* view) const
{
    if (!view)
        return m_location;
    return view->convertPoint(m_location, window());
}

} // namespace platform
