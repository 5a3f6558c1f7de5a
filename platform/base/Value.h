// The base of the platform's value objects: the null object, numbers,
// strings, arrays, dictionaries, byte buffers and dates.
//
// Values are immutable (except the mutable container subclasses) and
// reference counted with an atomic count, so a decoded reply can be made on
// a background thread and used on the main thread. A value lives in one of
// three places:
//   - on the heap, with its own count (made by T::create());
//   - in a ValueArena, where its count is the arena's (made by a decoder);
//   - nowhere: shared immortal values (null, true, false, the empty string)
//     that ignore counting.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/ValueArena.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <string>

namespace platform {

class Value {
public:
    enum class Kind : uint8_t {
        Null,
        Number,
        String,
        Array,
        Dictionary,
        Data,
        Date,
    };

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    Kind kind() const { return m_kind; }
    bool isInArena() const { return m_flags & InArena; }

    void ref() const
    {
        if (m_flags & InArena)
            m_arena->ref();
        else if (!(m_flags & Immortal))
            m_refCount.fetch_add(1, std::memory_order_relaxed);
    }
    void deref() const
    {
        if (m_flags & InArena)
            m_arena->deref();
        else if (!(m_flags & Immortal) && m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

    // A one-line human-readable text of the value, used in messages.
    std::string description() const;

    // Deep equality: numbers by value, strings and byte buffers by bytes,
    // arrays in order, dictionaries by their key-value pairs in any order.
    bool isEqual(const Value&) const;

protected:
    enum Flag : uint8_t { Immortal = 1,
        InArena = 2,
        Mutable = 4 };

    Value(Kind kind, uint8_t flags, ValueArena* arena = nullptr)
        : m_kind(kind)
        , m_flags(flags)
        , m_arena(arena)
    {
    }
    ~Value() = default;

    uint8_t flags() const { return m_flags; }
    ValueArena* arena() const { return m_arena; }

private:
    void destroy() const;

    mutable std::atomic<uint32_t> m_refCount { 1 };
    Kind m_kind;
    uint8_t m_flags;

protected:
    uint16_t m_subtype { 0 }; // a subclass's own small field (the number storage)

private:
    ValueArena* m_arena;
};

// Kind tests and casts: is<String>(value), dynamicDowncast<Dictionary>(ptr).
template<typename T> bool is(const Value& value)
{
    return T::isType(value);
}
template<typename T> T* dynamicDowncast(Value* value)
{
    return value && T::isType(*value) ? static_cast<T*>(value) : nullptr;
}
template<typename T> const T* dynamicDowncast(const Value* value)
{
    return value && T::isType(*value) ? static_cast<const T*>(value) : nullptr;
}
template<typename T> T& downcast(Value& value)
{
    assert(T::isType(value));
    return static_cast<T&>(value);
}
template<typename T> const T& downcast(const Value& value)
{
    assert(T::isType(value));
    return static_cast<const T&>(value);
}
template<typename T> RefPtr<T> dynamicDowncast(const RefPtr<Value>& value)
{
    return dynamicDowncast<T>(value.get());
}

} // namespace platform
