/*
 * Builds String values whose bytes sit right after the object in the same allocation, followed by
 * a NUL, and every path goes through place. Heap strings come from operator new and are freed by
 * destroyHeapString, arena strings come from the arena's bump allocator, and the empty string
 * lives in static storage marked immortal.
 */
#include "platform/base/String.h"

#include "platform/base/UTF8.h"

#include <cstring>
#include <new>

namespace platform {

String* String::place(void* memory, uint8_t flags, ValueArena* arena, const char* bytes, size_t length)
{
    auto* string = new (memory) String(flags, arena, length);
    // The text starts just past the String header, the address that characters() reads.
    char* characters = reinterpret_cast<char*>(string + 1);
    if (length)
        std::memcpy(characters, bytes, length);
    // The NUL is written even when the length is zero, so c_str() always ends.
    characters[length] = '\0';
    return string;
}

Ref<String> String::create(std::string_view utf8)
{
    // create never allocates for empty text and returns the shared immortal instance.
    if (utf8.empty())
        return empty();
    void* memory = ::operator new(sizeof(String) + utf8.size() + 1);
    return adoptRef(*place(memory, 0, nullptr, utf8.data(), utf8.size()));
}

RefPtr<String> String::fromUTF8(const void* bytes, size_t length)
{
    if (!isValidUTF8(bytes, length))
        return nullptr;
    return create({ static_cast<const char*>(bytes), length });
}

String& String::empty()
{
    // The eight spare bytes hold the NUL that place writes after the zero-length text.
    alignas(String) static char storage[sizeof(String) + 8];
    // A function-local static, so place runs once, on the first call.
    static String* shared = place(storage, Immortal, nullptr, "", 0);
    return *shared;
}

String* String::createInArena(ValueArena& arena, const char* bytes, size_t length)
{
    return place(arena.allocate(sizeof(String) + length + 1), InArena, &arena, bytes, length);
}

void String::destroyHeapString() const
{
    this->~String();
    ::operator delete(const_cast<String*>(this));
}

} // namespace platform
