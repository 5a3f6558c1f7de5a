// Immutable text, held as UTF-8 bytes with a length (it may contain NUL) and
// a terminating NUL after the last byte for C interfaces. Text decoded from
// JSON may also hold an unpaired UTF-16 surrogate from a \u escape, in its
// three-byte form (ED A0..BF 80..BF), which strict UTF-8 checks refuse.
#pragma once

#include "platform/base/Value.h"

#include <string_view>

namespace platform {

class String final : public Value {
public:
    static constexpr Kind kindValue = Kind::String;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    // The caller's text as it is; it is expected to be UTF-8.
    static Ref<String> create(std::string_view utf8);
    // Decodes bytes as UTF-8: null when they are not valid UTF-8.
    static RefPtr<String> fromUTF8(const void* bytes, size_t length);
    // The shared empty string.
    static String& empty();
    // A string inside a decoder's arena; the bytes are copied.
    static String* createInArena(ValueArena&, const char* bytes, size_t length);

    std::string_view utf8() const { return { characters(), m_length }; }
    const char* characters() const { return reinterpret_cast<const char*>(this + 1); }
    const char* c_str() const { return characters(); }
    size_t length() const { return m_length; }
    bool isEmpty() const { return !m_length; }

    bool operator==(std::string_view text) const { return utf8() == text; }
    bool operator==(const String& other) const { return utf8() == other.utf8(); }

private:
    friend class Value;
    String(uint8_t flags, ValueArena* arena, size_t length)
        : Value(kindValue, flags, arena)
        , m_length(length)
    {
    }
    static String* place(void* memory, uint8_t flags, ValueArena*, const char* bytes, size_t length);
    void destroyHeapString() const;

    size_t m_length;
    // followed by m_length bytes and a NUL
};

} // namespace platform
