/*
 * Gives each touch handler a default that forwards the same touches and event unchanged to the
 * next responder, and drops them where there is none. An override that does not call up ends the
 * chain there.
 */
#include "platform/ui/Responder.h"

namespace platform {

void Responder::touchesBegan(const TouchSet& touches, Event& event)
{
    if (auto* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, Event& event)
{
    if (auto* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, Event& event)
{
    if (auto* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, Event& event)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(touches, event);
}

} // namespace platform
