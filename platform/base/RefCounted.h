// Counting policies for intrusively reference-counted classes.
//
// RefCounted<T>: a plain count for objects that live on the main thread
// (the UI graph, scanners, downloads). ThreadSafeRefCounted<T>: an atomic
// count for objects that cross threads (errors, character sets). Objects
// start with one reference, taken over by adoptRef() in T::create().
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

template<typename T> class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void ref() const { ++m_refCount; }
    void deref() const
    {
        if (--m_refCount == 0)
            delete static_cast<const T*>(this);
    }
    uint32_t refCount() const { return m_refCount; }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    mutable uint32_t m_refCount { 1 };
};

template<typename T> class ThreadSafeRefCounted {
public:
    ThreadSafeRefCounted(const ThreadSafeRefCounted&) = delete;
    ThreadSafeRefCounted& operator=(const ThreadSafeRefCounted&) = delete;

    void ref() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void deref() const
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete static_cast<const T*>(this);
    }

protected:
    ThreadSafeRefCounted() = default;
    ~ThreadSafeRefCounted() = default;

private:
    mutable std::atomic<uint32_t> m_refCount { 1 };
};

} // namespace platform
