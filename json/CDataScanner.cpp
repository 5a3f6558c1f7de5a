/*
 * Implements the byte cursor over a Data buffer. setData fixes the start, end and position
 * pointers. Every scan compares bytes between the position and the end, and it moves the position
 * only when it succeeds. Text results come from decode, which turns a byte range into a String.
 * scanNumber uses a character set that all scanners share until one is given its own.
 */
#include "json/CDataScanner.h"

#include "json/NumberParsing.h"

#include <cstring>
#include <limits>

using platform::CharacterSet;
using platform::Data;
using platform::Number;
using platform::Ref;
using platform::RefPtr;
using platform::String;

namespace zapri::json {

Ref<CDataScanner> CDataScanner::scannerWithData(RefPtr<Data> data)
{
    return makeScanner<CDataScanner>(std::move(data));
}

namespace {
// Shared by every scanner and never released.
CharacterSet& defaultDoubleCharacters()
{
    // The set is created once and its reference is leaked into a static, so every scanner can hold
    // it without it ever being freed.
    static CharacterSet* const set = CharacterSet::characterSetWithCharactersInString("0123456789eE-.").leakRef();
    return *set;
}
} // namespace

CDataScanner::CDataScanner()
    : m_doubleCharacters(defaultDoubleCharacters())
{
}

CDataScanner::~CDataScanner() = default;

void CDataScanner::setData(RefPtr<Data> data)
{
    // Returns before anything is reset, so the position survives.
    if (data == m_data)
        return;
    m_data = std::move(data);
    if (!m_data) {
        // Without data every pointer is null, so each scan sees an empty range and isAtEnd holds
        // (0 >= 0).
        m_start = m_end = m_current = nullptr;
        m_length = 0;
        return;
    }
    // Capped so that every position and the length fit in uint32_t.
    size_t length = std::min<size_t>(m_data->length(), std::numeric_limits<uint32_t>::max() - 1);
    m_start = m_data->bytes();
    m_end = m_start + length;
    m_current = m_start;
    m_length = uint32_t(length);
}

void CDataScanner::setScanLocation(uint32_t location)
{
    m_current = m_start + std::min(location, m_length);
}

char16_t CDataScanner::scanCharacter()
{
    if (m_current >= m_end)
        return 0;
    return *m_current++;
}

bool CDataScanner::scanCharacter(char16_t character)
{
    if (m_current >= m_end || *m_current != character)
        return false;
    ++m_current;
    return true;
}

void CDataScanner::skipWhitespace()
{
    while (m_current < m_end && isWhitespace(*m_current))
        ++m_current;
}

bool CDataScanner::scanUTF8String(const char* string, RefPtr<String>* intoString)
{
    size_t length = std::strlen(string);
    // The remaining length is checked first so memcmp never reads past the end.
    if (size_t(m_end - m_current) < length || std::memcmp(m_current, string, length))
        return false;
    m_current += length;
    if (intoString)
        *intoString = String::fromUTF8(string, length);
    return true;
}

bool CDataScanner::scanString(String& string, RefPtr<String>* intoString)
{
    size_t length = string.length();
    if (size_t(m_end - m_current) < length || std::memcmp(m_current, string.characters(), length))
        return false;
    m_current += length;
    if (intoString)
        *intoString = &string;
    return true;
}

RefPtr<String> CDataScanner::decode(const uint8_t* begin, const uint8_t* end)
{
    return String::fromUTF8(begin, size_t(end - begin));
}

bool CDataScanner::scanCharactersFromSet(const CharacterSet& set, RefPtr<String>* intoString)
{
    const uint8_t* p = m_current;
    while (p < m_end && set.containsByte(*p))
        ++p;
    // An empty run fails and leaves the position unchanged.
    if (p == m_current)
        return false;
    if (intoString)
        *intoString = decode(m_current, p);
    m_current = p;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet(const CharacterSet& set, RefPtr<String>* intoString)
{
    const uint8_t* p = m_current;
    while (p < m_end && !set.containsByte(*p))
        ++p;
    if (p == m_current)
        return false;
    if (intoString)
        *intoString = decode(m_current, p);
    m_current = p;
    return true;
}

bool CDataScanner::scanUpToString(const String& string, RefPtr<String>* intoString)
{
    // An empty target succeeds at once with the empty string and does not move.
    if (string.isEmpty()) {
        if (intoString)
            *intoString = &String::empty();
        return true;
    }
    // The search stops at the first zero byte, as a search over
    // NUL-terminated text would.
    const void* nul = std::memchr(m_current, 0, size_t(m_end - m_current));
    const uint8_t* limit = nul ? static_cast<const uint8_t*>(nul) : m_end;
    // Searching "ab" in "xxab" yields "xx" and leaves the position on the 'a'.
    const void* found = memmem(m_current, size_t(limit - m_current), string.characters(), string.length());
    if (!found)
        return false;
    const auto* occurrence = static_cast<const uint8_t*>(found);
    if (intoString)
        *intoString = decode(m_current, occurrence);
    m_current = occurrence;
    return true;
}

double CDataScanner::leadingDouble(const char* begin, const char* end)
{
    return platform::parseLeadingDouble(begin, end);
}

bool CDataScanner::scanNumber(RefPtr<Number>* intoNumber)
{
    const uint8_t* p = m_current;
    while (p < m_end && m_doubleCharacters->containsByte(*p))
        ++p;
    if (p == m_current)
        return false;
    if (intoNumber)
        *intoNumber = Number::create(leadingDouble(reinterpret_cast<const char*>(m_current), reinterpret_cast<const char*>(p)));
    m_current = p;
    return true;
}

RefPtr<String> CDataScanner::remainingString() const
{
    return decode(m_current, m_end);
}

} // namespace zapri::json
