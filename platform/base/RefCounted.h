// Counting policies for intrusively reference-counted classes.
//
// RefCounted<T>: a plain count for objects that live on the main thread
// (the UI graph, timers, downloads); debug builds check that the count is
// only touched there. RefCounted<T, ThreadAffinity::AnyOneThread>: a plain
// count for objects that one thread at a time uses, whichever it is (the
// JSON scanners of the decode worker). ThreadSafeRefCounted<T>: an atomic
// count for objects that cross threads (errors, character sets). Objects
// start with one reference, taken over by adoptRef() in T::create(); debug
// builds check that an object is destroyed with a count of zero, or of one
// when it was never adopted (an object on the stack that nothing counts).
#pragma once

#include "platform/base/MainThread.h"

#include <atomic>
#include <cassert>
#include <cstdint>

namespace platform {

enum class ThreadAffinity {
    MainThread,
    AnyOneThread,
};

template<typename T, ThreadAffinity affinity = ThreadAffinity::MainThread> class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void ref() const
    {
        checkThread();
        ++m_refCount;
    }
    void deref() const
    {
        checkThread();
        if (--m_refCount == 0)
            delete static_cast<const T*>(this);
    }
    uint32_t refCount() const { return m_refCount; }
#ifndef NDEBUG
    // Called by adoptRef(): from now on the first reference is counted.
    void adopted() const { m_adopted = true; }
#endif

protected:
    RefCounted() = default;
    ~RefCounted() { assert((!m_refCount || (m_refCount == 1 && !m_adopted)) && "a counted object is destroyed while referenced"); }

private:
    void checkThread() const
    {
        if constexpr (affinity == ThreadAffinity::MainThread)
            ASSERT_MAIN_THREAD();
    }

    mutable uint32_t m_refCount { 1 };
#ifndef NDEBUG
    mutable bool m_adopted { false };
#endif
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
#ifndef NDEBUG
    void adopted() const
    {
        m_adopted = true;
    }
#endif

protected:
    ThreadSafeRefCounted() = default;
    ~ThreadSafeRefCounted()
    {
        [[maybe_unused]] uint32_t count = m_refCount.load(std::memory_order_relaxed);
        assert((!count || (count == 1 && !m_adopted)) && "a counted object is destroyed while referenced");
    }

private:
    mutable std::atomic<uint32_t> m_refCount { 1 };
#ifndef NDEBUG
    mutable bool m_adopted { false };
#endif
};

} // namespace platform
