// Collections of values under string keys, keeping their own key order
// (the order in which keys were first set). Dictionary is immutable;
// MutableDictionary adds the editing operations. Lookups return borrowed
// pointers, valid while the dictionary is alive and unchanged.
#pragma once

#include "platform/base/String.h"

#include <cstddef>
#include <string_view>

namespace platform {

class MutableArray;
class MutableDictionary;

struct DictionaryEntry {
    String* key;
    Value* value;
};

class Dictionary : public Value {
public:
    static constexpr Kind kindValue = Kind::Dictionary;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    static Ref<Dictionary> create();
    // A dictionary inside a decoder's arena; keys and values must live in
    // the same arena or be immortal, and keys must be distinct.
    static Dictionary* createInArena(ValueArena&, const DictionaryEntry*, size_t count);

    size_t count() const { return m_count; }
    bool isEmpty() const { return !m_count; }

    // The value under the key, or null when there is none.
    Value* objectForKey(std::string_view key) const;
    // The value under the key when it is of kind T, otherwise null.
    template<typename T> T* objectForKey(std::string_view key) const
    {
        return dynamicDowncast<T>(objectForKey(key));
    }

    const DictionaryEntry* begin() const { return m_entries; }
    const DictionaryEntry* end() const { return m_entries + m_count; }

    Ref<MutableArray> allKeys() const;
    Ref<MutableDictionary> mutableCopy() const;

protected:
    friend class Value;
    Dictionary(uint8_t flags, ValueArena* arena)
        : Value(kindValue, flags, arena)
    {
    }
    ~Dictionary() = default;
    const DictionaryEntry* find(std::string_view key) const;
    void releaseEntries() const;

    DictionaryEntry* m_entries { nullptr };
    size_t m_count { 0 };
    size_t m_capacity { 0 }; // heap dictionaries only
};

class MutableDictionary final : public Dictionary {
public:
    static bool isType(const Value& value)
    {
        return value.kind() == kindValue && (static_cast<const MutableDictionary&>(value).flags() & Mutable);
    }

    static Ref<MutableDictionary> create();

    // Replaces the value of an existing key in place; a new key goes last.
    void setObject(Ref<Value> value, Ref<String> key);
    void setObject(Ref<Value> value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    void removeAllObjects();

private:
    friend class Dictionary;
    MutableDictionary()
        : Dictionary(Mutable, nullptr)
    {
    }
    void reserve(size_t);
};

} // namespace platform
