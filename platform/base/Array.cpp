/*
 * Heap arrays keep a malloc'd block of retained item pointers that grows by doubling. Arena arrays
 * are built in place inside a ValueArena and copy the caller's pointers without adding references.
 */
#include "platform/base/Array.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

Ref<Array> Array::create(std::initializer_list<Ref<Value>> items)
{
    auto array = MutableArray::create();
    for (auto& item : items)
        array->addObject(item);
    return array;
}

Array* Array::createInArena(ValueArena& arena, Value* const* items, size_t count)
{
    // Placement new into arena memory: nothing here deletes this array.
    auto* array = new (arena.allocate(sizeof(Array))) Array(InArena, &arena);
    if (count) {
        array->m_items = static_cast<Value**>(arena.allocate(count * sizeof(Value*)));
        std::memcpy(array->m_items, items, count * sizeof(Value*));
    }
    array->m_count = count;
    return array;
}

// Drops one reference per item, then frees the block with free to match the realloc in reserve.
void Array::releaseItems() const
{
    for (size_t i = 0; i < m_count; ++i)
        m_items[i]->deref();
    std::free(m_items);
}

Ref<MutableArray> Array::mutableCopy() const
{
    auto copy = MutableArray::create();
    copy->reserve(m_count);
    for (Value* item : *this)
        copy->addObject(*item);
    return copy;
}

Ref<MutableArray> MutableArray::create()
{
    return adoptRef(*new MutableArray);
}

void MutableArray::reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // Starting from a null block, realloc acts as malloc; on failure the old block stays as it was
    // and bad_alloc is thrown.
    auto* items = static_cast<Value**>(std::realloc(m_items, capacity * sizeof(Value*)));
    if (!items)
        throw std::bad_alloc();
    m_items = items;
    m_capacity = capacity;
}

void MutableArray::addObject(Ref<Value> value)
{
    insertObject(std::move(value), m_count);
}

void MutableArray::insertObject(Ref<Value> value, size_t index)
{
    assert(index <= m_count);
    // With asserts compiled out, an index past the end appends instead.
    if (index > m_count)
        index = m_count;
    // Capacity goes 0, 4, 8, 16 as the array fills.
    if (m_count == m_capacity)
        reserve(m_capacity ? m_capacity * 2 : 4);
    // Shifts the tail one slot right; for an append (index equal to m_count) zero bytes move.
    std::memmove(m_items + index + 1, m_items + index, (m_count - index) * sizeof(Value*));
    m_items[index] = value.leakRef();
    ++m_count;
}

void MutableArray::replaceObjectAtIndex(size_t index, Ref<Value> value)
{
    assert(index < m_count);
    // Out-of-range indexes are ignored when asserts are compiled out.
    if (index >= m_count)
        return;
    Value* old = m_items[index];
    m_items[index] = value.leakRef();
    // The old item is released after the new one is stored, so replacing an item with itself keeps
    // it alive.
    old->deref();
}

void MutableArray::removeObjectAtIndex(size_t index)
{
    assert(index < m_count);
    if (index >= m_count)
        return;
    Value* old = m_items[index];
    std::memmove(m_items + index, m_items + index + 1, (m_count - index - 1) * sizeof(Value*));
    --m_count;
    // The item is released only after the array is consistent again, in case its destruction
    // touches this array.
    old->deref();
}

void MutableArray::removeAllObjects()
{
    // Removing from the back means each memmove moves zero bytes.
    while (m_count)
        removeObjectAtIndex(m_count - 1);
}

} // namespace platform
