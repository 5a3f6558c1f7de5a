/*
 * Keeps each dictionary as one flat array of key and value pointers, searched linearly, so entries
 * stay in the order their keys were first set. Heap dictionaries grow the array with realloc and
 * hold one reference on each key and value. Arena dictionaries copy their entries once and never
 * grow.
 */
#include "platform/base/Dictionary.h"

#include "platform/base/Array.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

Ref<Dictionary> Dictionary::create()
{
    return MutableDictionary::create();
}

Dictionary* Dictionary::createInArena(ValueArena& arena, const DictionaryEntry* entries, size_t count)
{
    auto* dictionary = new (arena.allocate(sizeof(Dictionary))) Dictionary(InArena, &arena);
    if (count) {
        dictionary->m_entries = static_cast<DictionaryEntry*>(arena.allocate(count * sizeof(DictionaryEntry)));
        // Copies the pointers only and takes no references; the arena's rules keep the keys and
        // values alive.
        std::memcpy(dictionary->m_entries, entries, count * sizeof(DictionaryEntry));
    }
    dictionary->m_count = count;
    return dictionary;
}

const DictionaryEntry* Dictionary::find(std::string_view key) const
{
    // Replies hold a few dozen keys at most: a linear scan that compares
    // lengths first beats hashing at that size.
    for (size_t i = 0; i < m_count; ++i) {
        const String& candidate = *m_entries[i].key;
        if (candidate.length() == key.size() && !std::memcmp(candidate.characters(), key.data(), key.size()))
            return &m_entries[i];
    }
    return nullptr;
}

Value* Dictionary::objectForKey(std::string_view key) const
{
    auto* entry = find(key);
    return entry ? entry->value : nullptr;
}

Ref<MutableArray> Dictionary::allKeys() const
{
    auto keys = MutableArray::create();
    for (auto& entry : *this)
        keys->addObject(*entry.key);
    return keys;
}

Ref<MutableDictionary> Dictionary::mutableCopy() const
{
    auto copy = MutableDictionary::create();
    copy->reserve(m_count);
    for (auto& entry : *this)
        copy->setObject(*entry.value, *entry.key);
    return copy;
}

void Dictionary::releaseEntries() const
{
    for (size_t i = 0; i < m_count; ++i) {
        m_entries[i].key->deref();
        m_entries[i].value->deref();
    }
    std::free(m_entries);
}

Ref<MutableDictionary> MutableDictionary::create()
{
    return adoptRef(*new MutableDictionary);
}

void MutableDictionary::reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // realloc keeps the existing entries; on failure the old array is left untouched and bad_alloc
    // is thrown.
    auto* entries = static_cast<DictionaryEntry*>(std::realloc(m_entries, capacity * sizeof(DictionaryEntry)));
    if (!entries)
        throw std::bad_alloc();
    m_entries = entries;
    m_capacity = capacity;
}

void MutableDictionary::setObject(Ref<Value> value, Ref<String> key)
{
    if (auto* existing = const_cast<DictionaryEntry*>(find(key->utf8()))) {
        Value* old = existing->value;
        existing->value = value.leakRef();
        // The existing key string and its position are kept, and the passed key is released with
        // its Ref; the old value is dropped only after the new one is stored.
        old->deref();
        return;
    }
    if (m_count == m_capacity)
        reserve(m_capacity ? m_capacity * 2 : 4);
    m_entries[m_count++] = { key.leakRef(), value.leakRef() };
}

void MutableDictionary::setObject(Ref<Value> value, std::string_view key)
{
    if (auto* existing = const_cast<DictionaryEntry*>(find(key))) {
        Value* old = existing->value;
        existing->value = value.leakRef();
        old->deref();
        return;
    }
    setObject(std::move(value), String::create(key));
}

void MutableDictionary::removeObjectForKey(std::string_view key)
{
    auto* entry = find(key);
    if (!entry)
        return;
    size_t index = entry - m_entries;
    // Saved before the shift so its references can be released once the array is consistent;
    // removing index 1 of 5 moves the 3 entries behind it.
    DictionaryEntry removed = m_entries[index];
    std::memmove(m_entries + index, m_entries + index + 1, (m_count - index - 1) * sizeof(DictionaryEntry));
    --m_count;
    removed.key->deref();
    removed.value->deref();
}

void MutableDictionary::removeAllObjects()
{
    while (m_count) {
        // Takes entries from the end, so nothing shifts; the array and its capacity stay for
        // reuse.
        DictionaryEntry removed = m_entries[--m_count];
        removed.key->deref();
        removed.value->deref();
    }
}

} // namespace platform
