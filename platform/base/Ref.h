// Owning smart pointers for intrusively reference-counted objects.
//
// Ref<T> always points at an object; RefPtr<T> may be null. Both call the
// object's own ref()/deref(), so they work for every counted class of the
// platform (values, views, services) whatever its counting policy.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

template<typename T> class Ref;
template<typename T> Ref<T> adoptRef(T&);

template<typename T> class Ref {
public:
    Ref(T& object)
        : m_ptr(&object)
    {
        m_ptr->ref();
    }
    Ref(const Ref& other)
        : m_ptr(other.m_ptr)
    {
        m_ptr->ref();
    }
    template<typename U>
    Ref(const Ref<U>& other)
        : m_ptr(other.ptr())
    {
        m_ptr->ref();
    }
    Ref(Ref&& other) noexcept
        : m_ptr(other.leakRef())
    {
    }
    template<typename U>
    Ref(Ref<U>&& other) noexcept
        : m_ptr(other.leakRef())
    {
    }
    ~Ref()
    {
        if (m_ptr)
            m_ptr->deref();
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* ptr() const { return m_ptr; }
    T& get() const { return *m_ptr; }
    operator T&() const { return *m_ptr; }

    // Gives up ownership without releasing; used by moves and by RefPtr.
    T* leakRef()
    {
        T* ptr = m_ptr;
        m_ptr = nullptr;
        return ptr;
    }

private:
    friend Ref adoptRef<T>(T&);
    enum AdoptTag { Adopt };
    Ref(T& object, AdoptTag)
        : m_ptr(&object)
    {
    }
    T* m_ptr;
};

// Takes over the initial reference of a freshly created object.
template<typename T> Ref<T> adoptRef(T& object)
{
    // Debug builds of the counting policies note it, to tell a released
    // object from one that nothing ever counted.
    if constexpr (requires { object.adopted(); })
        object.adopted();
    return Ref<T>(object, Ref<T>::Adopt);
}

template<typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    RefPtr(T* ptr)
        : m_ptr(ptr)
    {
        if (m_ptr)
            m_ptr->ref();
    }
    RefPtr(T& object)
        : RefPtr(&object)
    {
    }
    RefPtr(const RefPtr& other)
        : RefPtr(other.m_ptr)
    {
    }
    template<typename U>
    RefPtr(const RefPtr<U>& other)
        : RefPtr(other.get())
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : m_ptr(other.leakRef())
    {
    }
    template<typename U>
    RefPtr(RefPtr<U>&& other) noexcept
        : m_ptr(other.leakRef())
    {
    }
    template<typename U>
    RefPtr(Ref<U>&& other) noexcept
        : m_ptr(other.leakRef())
    {
    }
    template<typename U>
    RefPtr(const Ref<U>& other)
        : RefPtr(other.ptr())
    {
    }
    ~RefPtr()
    {
        if (m_ptr)
            m_ptr->deref();
    }
    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr; }
    bool operator!() const { return !m_ptr; }

    // Non-null owner of the same object; only call when the pointer is set.
    Ref<T> releaseNonNull()
    {
        T* ptr = leakRef();
        return adoptRef(*ptr);
    }
    T* leakRef()
    {
        T* ptr = m_ptr;
        m_ptr = nullptr;
        return ptr;
    }

private:
    T* m_ptr { nullptr };
};

template<typename T, typename U> bool operator==(const RefPtr<T>& a, const RefPtr<U>& b)
{
    return a.get() == b.get();
}
template<typename T, typename U> bool operator==(const RefPtr<T>& a, U* b)
{
    return a.get() == b;
}
template<typename T> bool operator==(const RefPtr<T>& a, std::nullptr_t)
{
    return !a.get();
}
template<typename T, typename U> bool operator==(const Ref<T>& a, const Ref<U>& b)
{
    return a.ptr() == b.ptr();
}

} // namespace platform
