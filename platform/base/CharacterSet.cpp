/*
 * Builds a character lookup set from UTF-8 text: characters below 256 go into a 256-bit table
 * indexed by code, and higher ones go into a list that is scanned linearly.
 */
#include "platform/base/CharacterSet.h"

#include <algorithm>

namespace platform {

Ref<CharacterSet> CharacterSet::characterSetWithCharactersInString(std::string_view utf8)
{
    auto* set = new CharacterSet;
    // Decode leniently: the caller's own constant text, not outside input.
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length. For é, the bytes 0xC3 0xA9 give extra 1 and c =
        // 0x03, then (0x03 << 6) | 0x29 = 0xE9, which goes into the table.
        size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1
            : lead < 0xF0                            ? 2
                                                     : 3;
        char32_t c = extra ? (lead & (0x3F >> extra)) : lead;
        for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (c < 256)
            set->m_bytes.set(c);
        else
            set->m_wideCharacters.push_back(c);
    }
    return adoptRef(*set);
}

bool CharacterSet::characterIsMember(char32_t c) const
{
    if (c < 256)
        return m_bytes[c];
    return std::find(m_wideCharacters.begin(), m_wideCharacters.end(), c) != m_wideCharacters.end();
}

} // namespace platform
