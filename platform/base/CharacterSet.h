// An immutable set of characters, tested one byte at a time: a byte is taken
// as the character with the same code (0 to 255), so a set holding U+00E9
// matches the byte 0xE9. Characters above U+00FF can be in the set but never
// match a byte.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"

#include <bitset>
#include <string_view>

namespace platform {

class CharacterSet : public ThreadSafeRefCounted<CharacterSet> {
public:
    // The set of the characters of a UTF-8 string.
    static Ref<CharacterSet> characterSetWithCharactersInString(std::string_view utf8);

    bool containsByte(unsigned char byte) const { return m_bytes[byte]; }
    bool characterIsMember(char32_t) const;

private:
    friend class ThreadSafeRefCounted<CharacterSet>;
    CharacterSet() = default;
    std::bitset<256> m_bytes;
    std::u32string m_wideCharacters;
};

} // namespace platform
