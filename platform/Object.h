// What interface files connect: the root class of plain objects (such as
// application delegates), a handle on any object an interface file makes
// (a view, a view controller or a plain object), and the outlets and
// action methods a class offers by name.
#pragma once

#include "platform/Ref.h"
#include "platform/RefCounted.h"
#include "platform/WeakPtr.h"

#include <functional>
#include <string_view>
#include <type_traits>

namespace platform {

class AnyObject;
class View;
class ViewController;

// An action: a method that takes the control that sent it.
using ActionMethod = std::function<void(const AnyObject& sender)>;

// Outlets and actions by name. Classes that interface files connect
// override these and forward what they do not know to their base class.
class Connectable {
public:
    virtual ~Connectable() = default;
    // Sets the named outlet; false when the class has no such outlet or
    // the object is not of the outlet's class.
    virtual bool setOutlet(std::string_view, const AnyObject&) { return false; }
    // The named action method (its selector, such as "play:"), or an empty
    // function when the class has none.
    virtual ActionMethod actionNamed(std::string_view) { return {}; }
    // Sent by interface loading once every object of the file is made and
    // connected.
    virtual void awakeFromNib() { }
};

// The root class of reference-counted objects that are neither views nor
// view controllers.
class Object : public RefCounted<Object>, public CanMakeWeakPtr<Object>, public Connectable {
public:
    virtual ~Object() = default;

protected:
    Object() = default;
};

// A strong reference to a view, a view controller or an object.
class AnyObject {
public:
    AnyObject() = default;
    AnyObject(Ref<View>);
    AnyObject(Ref<ViewController>);
    AnyObject(Ref<Object>);
    template<typename T>
    requires(std::is_base_of_v<View, T> || std::is_base_of_v<ViewController, T> || std::is_base_of_v<Object, T>)
        AnyObject(Ref<T> object)
        : AnyObject(upcast(std::move(object)))
    {
    }
    ~AnyObject();
    AnyObject(const AnyObject&);
    AnyObject& operator=(const AnyObject&);

    explicit operator bool() const { return m_view || m_controller || m_object; }
    View* view() const { return m_view; }
    ViewController* controller() const { return m_controller; }
    Object* object() const { return m_object; }
    Connectable* connectable() const;

    // The object as a T, or null when it is not one.
    template<typename T> T* as() const
    {
        if constexpr (std::is_base_of_v<View, T>)
            return dynamic_cast<T*>(m_view);
        else if constexpr (std::is_base_of_v<ViewController, T>)
            return dynamic_cast<T*>(m_controller);
        else
            return dynamic_cast<T*>(m_object);
    }

private:
    template<typename T> static auto upcast(Ref<T> object)
    {
        if constexpr (std::is_base_of_v<View, T>)
            return Ref<View>(std::move(object));
        else if constexpr (std::is_base_of_v<ViewController, T>)
            return Ref<ViewController>(std::move(object));
        else
            return Ref<Object>(std::move(object));
    }
    void retain();
    void release();

    View* m_view { nullptr };
    ViewController* m_controller { nullptr };
    Object* m_object { nullptr };
};

} // namespace platform
