// Weak references for main-thread objects: a WeakPtr reads as null once its
// target is gone, so delegates and other non-owning links never dangle.
//
// A class that can be referred to weakly derives from CanMakeWeakPtr<T> and
// hands out weakPtr(). The target and its weak references must live on one
// thread.
#pragma once

#include "platform/Ref.h"
#include "platform/RefCounted.h"

namespace platform {

class WeakReference : public RefCounted<WeakReference> {
public:
    static Ref<WeakReference> create(void* target) { return adoptRef(*new WeakReference(target)); }
    void* target() const { return m_target; }
    void clear() { m_target = nullptr; }

private:
    explicit WeakReference(void* target)
        : m_target(target)
    {
    }
    void* m_target;
};

template<typename T> class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(std::nullptr_t) { }
    explicit WeakPtr(RefPtr<WeakReference> reference)
        : m_reference(std::move(reference))
    {
    }
    template<typename U>
    WeakPtr(const WeakPtr<U>& other)
        : m_reference(other.reference())
        , m_adjust(other.get() ? static_cast<T*>(other.get()) : nullptr)
    {
    }

    T* get() const
    {
        if (!m_reference || !m_reference->target())
            return nullptr;
        return m_adjust ? m_adjust : static_cast<T*>(m_reference->target());
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get(); }
    const RefPtr<WeakReference>& reference() const { return m_reference; }

private:
    RefPtr<WeakReference> m_reference;
    // A converted pointer (base class) stays right only while the target
    // lives; get() checks the reference first.
    T* m_adjust { nullptr };
};

template<typename T> class CanMakeWeakPtr {
public:
    WeakPtr<T> weakPtr() const
    {
        if (!m_weakReference)
            m_weakReference = WeakReference::create(const_cast<T*>(static_cast<const T*>(this)));
        return WeakPtr<T>(m_weakReference);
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

} // namespace platform
