// Ordered collections of values. Array is immutable; MutableArray adds the
// editing operations. Element access returns a borrowed reference, valid
// while the array is alive and unchanged; take a Ref to keep an element.
#pragma once

#include "platform/base/Value.h"

#include <cstddef>
#include <initializer_list>

namespace platform {

class MutableArray;

class Array : public Value {
public:
    static constexpr Kind kindValue = Kind::Array;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    static Ref<Array> create(std::initializer_list<Ref<Value>> = {});
    // An array inside a decoder's arena; items must live in the same arena
    // or be immortal. The item pointers are copied.
    static Array* createInArena(ValueArena&, Value* const* items, size_t count);

    size_t count() const { return m_count; }
    bool isEmpty() const { return !m_count; }
    Value& objectAtIndex(size_t index) const
    {
        assert(index < m_count);
        return *m_items[index];
    }
    Value& operator[](size_t index) const { return objectAtIndex(index); }

    Value* const* begin() const { return m_items; }
    Value* const* end() const { return m_items + m_count; }

    Ref<MutableArray> mutableCopy() const;

protected:
    friend class Value;
    Array(uint8_t flags, ValueArena* arena)
        : Value(kindValue, flags, arena)
    {
    }
    ~Array() = default;
    void releaseItems() const;

    Value** m_items { nullptr };
    size_t m_count { 0 };
    size_t m_capacity { 0 }; // heap arrays only
};

class MutableArray final : public Array {
public:
    static bool isType(const Value& value)
    {
        return value.kind() == kindValue && (static_cast<const MutableArray&>(value).flags() & Mutable);
    }

    static Ref<MutableArray> create();

    void addObject(Ref<Value>);
    void insertObject(Ref<Value>, size_t index);
    void replaceObjectAtIndex(size_t index, Ref<Value>);
    void removeObjectAtIndex(size_t index);
    void removeAllObjects();

private:
    friend class Array;
    MutableArray()
        : Array(Mutable, nullptr)
    {
    }
    void reserve(size_t);
};

} // namespace platform
