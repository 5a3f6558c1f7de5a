// Weak references for main-thread objects: a WeakPtr reads as null once its
// target is gone, so delegates and other non-owning links never dangle.
//
// A class that can be referred to weakly derives, virtually, from
// CanMakeWeakPtr (the object root and every delegate protocol do), so an
// object has one weak reference whatever the number of protocols it
// implements. A WeakPtr<T> is made from any object that is a T:
//
//     WeakPtr<ZapriAdDelegate> weakDelegate { *this };
//     WeakPtr weakView { view };  // WeakPtr<View>
//
// It keeps the typed pointer, so a weak pointer is never cast after get().
// The target and its weak references live on the main thread (checked in
// debug builds).
#pragma once

#include "platform/base/MainThread.h"
#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"

#include <concepts>
#include <cstddef>

namespace platform {

// Shared by an object and its weak pointers; cleared when the object goes.
class WeakReference : public RefCounted<WeakReference> {
public:
    static Ref<WeakReference> create() { return adoptRef(*new WeakReference); }
    bool isAlive() const { return m_alive; }
    void clear() { m_alive = false; }

private:
    WeakReference() = default;
    bool m_alive { true };
};

class CanMakeWeakPtr {
public:
    // The object's weak reference, made on first use.
    WeakReference& weakReference() const
    {
        ASSERT_MAIN_THREAD();
        if (!m_weakReference)
            m_weakReference = WeakReference::create();
        return *m_weakReference;
    }

protected:
    CanMakeWeakPtr() = default;
    ~CanMakeWeakPtr()
    {
        if (m_weakReference)
            m_weakReference->clear();
    }
    CanMakeWeakPtr(const CanMakeWeakPtr&) = delete;
    CanMakeWeakPtr& operator=(const CanMakeWeakPtr&) = delete;

private:
    mutable RefPtr<WeakReference> m_weakReference;
};

template<typename T> class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(std::nullptr_t) { }
    template<typename U>
    requires std::convertible_to<U*, T*> && std::derived_from<U, CanMakeWeakPtr>
    WeakPtr(U& object)
        : m_reference(&object.weakReference())
        , m_ptr(&object)
    {
    }
    template<typename U>
    requires std::convertible_to<U*, T*> && std::derived_from<U, CanMakeWeakPtr>
    WeakPtr(U* object)
    {
        if (object) {
            m_reference = &object->weakReference();
            m_ptr = object;
        }
    }
    template<typename U>
    requires std::convertible_to<U*, T*>
    WeakPtr(const WeakPtr<U>& other)
        : m_reference(other.reference())
        , m_ptr(other.get())
    {
    }

    T* get() const
    {
        ASSERT_MAIN_THREAD();
        return m_reference && m_reference->isAlive() ? m_ptr : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get(); }
    const RefPtr<WeakReference>& reference() const { return m_reference; }

private:
    RefPtr<WeakReference> m_reference;
    // Valid only while the reference is alive; get() checks it first.
    T* m_ptr { nullptr };
};

template<typename U> WeakPtr(U&) -> WeakPtr<U>;
template<typename U> WeakPtr(U*) -> WeakPtr<U>;

} // namespace platform
