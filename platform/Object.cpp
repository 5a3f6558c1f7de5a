/*
 * Counts references for AnyObject by hand. Each constructor adopts its Ref's reference through
 * leakRef and sets exactly one of the three pointers; copies add one reference per non-null
 * pointer, and the destructor drops them.
 */
#include "platform/Object.h"

#include "platform/View.h"
#include "platform/ViewController.h"

namespace platform {

AnyObject::AnyObject(Ref<View> view)
    : m_view(view.leakRef())
{
}

AnyObject::AnyObject(Ref<ViewController> controller)
    : m_controller(controller.leakRef())
{
}

AnyObject::AnyObject(Ref<Object> object)
    : m_object(object.leakRef())
{
}

AnyObject::~AnyObject()
{
    release();
}

AnyObject::AnyObject(const AnyObject& other)
    : m_view(other.m_view)
    , m_controller(other.m_controller)
    , m_object(other.m_object)
{
    retain();
}

AnyObject& AnyObject::operator=(const AnyObject& other)
{
    // The copy retains the new object before anything is dropped, so assigning an AnyObject to
    // itself keeps it alive; the old pointers end up in the copy and are released when it goes.
    AnyObject copy(other);
    std::swap(m_view, copy.m_view);
    std::swap(m_controller, copy.m_controller);
    std::swap(m_object, copy.m_object);
    return *this;
}

Connectable* AnyObject::connectable() const
{
    if (m_view)
        return m_view;
    if (m_controller)
        return m_controller;
    return m_object;
}

void AnyObject::retain()
{
    if (m_view)
        m_view->ref();
    if (m_controller)
        m_controller->ref();
    if (m_object)
        m_object->ref();
}

void AnyObject::release()
{
    if (m_view)
        m_view->deref();
    if (m_controller)
        m_controller->deref();
    if (m_object)
        m_object->deref();
}

} // namespace platform
