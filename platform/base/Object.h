// The object root: what every object of the UI graph (views, view
// controllers, application delegates, controls' targets) has in common.
//
// An Object is reference counted (created through T::create(), held by
// Ref/RefPtr), can be referred to weakly (WeakPtr<T> from any object that
// is a T), and takes the connections that interface files make: outlets
// and action methods by name, and awakeFromNib once a file is loaded.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"

#include <functional>
#include <string_view>

namespace platform {

class Object;

// An action: a method that takes the control that sent it.
using ActionMethod = std::function<void(Object& sender)>;

class Object : public RefCounted<Object>, public virtual CanMakeWeakPtr {
public:
    virtual ~Object() = default;

    // Sets the named outlet; false when the class has no such outlet or
    // the object is not of the outlet's class. Classes that interface files
    // connect override this and forward what they do not know to their
    // base class.
    virtual bool setOutlet(std::string_view, Object&) { return false; }
    // The named action method (its selector, such as "play:"), or an empty
    // function when the class has none.
    virtual ActionMethod actionNamed(std::string_view) { return {}; }
    // Sent by interface loading once every object of the file is made and
    // connected.
    virtual void awakeFromNib() { }

protected:
    Object() = default;
};

} // namespace platform
