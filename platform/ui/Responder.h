// Receives touches; what a responder does not handle goes to its next
// responder (a view's is its view controller or its superview).
#pragma once

#include "platform/ui/Touch.h"

namespace platform {

class Event;

class Responder {
public:
    virtual ~Responder() = default;
    virtual Responder* nextResponder() const { return nullptr; }
    virtual void touchesBegan(const TouchSet&, Event&);
    virtual void touchesMoved(const TouchSet&, Event&);
    virtual void touchesEnded(const TouchSet&, Event&);
    virtual void touchesCancelled(const TouchSet&, Event&);
};

} // namespace platform
