// A forward-moving cursor over an immutable block of bytes, with small
// scanning operations: characters, literal strings, runs of characters from
// a set, runs up to a set or a string, decimal numbers and whitespace.
//
// It reads the caller's bytes in place. Bytes are single characters with
// codes 0 to 255; returned text is the scanned bytes decoded as UTF-8, and
// is absent (while the operation still succeeds and moves on) when they are
// not valid UTF-8. An operation that fails never moves the position.
#pragma once

#include "platform/base/CharacterSet.h"
#include "platform/base/Data.h"
#include "platform/base/Number.h"
#include "platform/base/RefCounted.h"
#include "platform/base/String.h"

#include <cstdint>

namespace zapri::json {

// Scanners are made and used by whichever thread decodes.
class CDataScanner : public platform::RefCounted<CDataScanner, platform::ThreadAffinity::AnyOneThread> {
public:
    // A new scanner over the bytes, set up with this class's own setData().
    static platform::Ref<CDataScanner> scannerWithData(platform::RefPtr<platform::Data>);

    CDataScanner();
    virtual ~CDataScanner();

    platform::Data* data() const { return m_data.get(); }
    // The same buffer again keeps the position; any other starts at 0. A
    // buffer of 4 GiB or more is scanned up to its first 4 GiB - 1 bytes.
    virtual void setData(platform::RefPtr<platform::Data>);

    uint32_t scanLocation() const { return uint32_t(m_current - m_start); }
    // Locations beyond the end are taken as the end.
    void setScanLocation(uint32_t);
    bool isAtEnd() const { return scanLocation() >= m_length; }

    platform::CharacterSet& doubleCharacters() const { return m_doubleCharacters; }
    void setDoubleCharacters(platform::Ref<platform::CharacterSet> set) { m_doubleCharacters = std::move(set); }

    // The byte at the position (0 at the end); the position stays.
    char16_t currentCharacter() const { return m_current < m_end ? *m_current : 0; }
    // The byte at the position (0 at the end, without moving).
    char16_t scanCharacter();
    // Consumes the byte when it equals the character.
    bool scanCharacter(char16_t);

    // Skips the POSIX locale's space bytes: space, tab, LF, VT, FF, CR.
    void skipWhitespace();

    bool scanUTF8String(const char* nulTerminated, platform::RefPtr<platform::String>* intoString = nullptr);
    // On success the output is the given string object itself.
    bool scanString(platform::String&, platform::RefPtr<platform::String>* intoString = nullptr);

    bool scanCharactersFromSet(const platform::CharacterSet&, platform::RefPtr<platform::String>* intoString = nullptr);
    bool scanUpToCharactersFromSet(const platform::CharacterSet&, platform::RefPtr<platform::String>* intoString = nullptr);
    // Finds the first occurrence before the end or the first zero byte; the
    // occurrence itself is not consumed.
    bool scanUpToString(const platform::String&, platform::RefPtr<platform::String>* intoString = nullptr);

    // The longest run of doubleCharacters, consumed whole; its leading
    // decimal number (0.0 when it has none, also for a run such as "nan" or
    // "inf" when doubleCharacters holds letters) as a floating-point number.
    bool scanNumber(platform::RefPtr<platform::Number>* intoNumber = nullptr);

    // The bytes from the position to the end as UTF-8, or null.
    platform::RefPtr<platform::String> remainingString() const;

    // The bytes of a number's text, read independently of locale: an
    // optional '-', digits, an optional fraction and an optional exponent;
    // 0.0 when the text does not start with such a number.
    static double leadingDouble(const char* begin, const char* end);

protected:
    template<typename Scanner> static platform::Ref<Scanner> makeScanner(platform::RefPtr<platform::Data> data)
    {
        auto scanner = platform::adoptRef(*new Scanner);
        scanner->setData(std::move(data));
        return scanner;
    }
    static platform::RefPtr<platform::String> decode(const uint8_t* begin, const uint8_t* end);
    static bool isWhitespace(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

    platform::RefPtr<platform::Data> m_data;
    const uint8_t* m_start { nullptr };
    const uint8_t* m_end { nullptr };
    const uint8_t* m_current { nullptr };
    uint32_t m_length { 0 };
    platform::Ref<platform::CharacterSet> m_doubleCharacters;
};

} // namespace zapri::json
