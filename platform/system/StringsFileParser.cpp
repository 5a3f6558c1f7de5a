/*
 * Decodes text files to UTF-8 and parses the old-style property list syntax with a
 * recursive-descent parser. The parser walks a string_view, tracking a byte position and the
 * current container depth. parseDocument chooses between a single value and a document of bare
 * key-value pairs. parseValue dispatches on the first character to dictionaries, arrays, data or
 * strings, and strings resolve quoting and escapes into UTF-8. Steps skip whitespace and comments
 * before reading a token, and any failure returns null up through every caller.
 */
#include "platform/system/StringsFileParser.h"

#include "platform/base/StringUtilities.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Dictionary.h"
#include "platform/base/UTF8.h"

namespace platform {

namespace {

// m_depth is compared with this before it is incremented, so at most 512 containers can be open at
// once.
constexpr unsigned maximumNesting = 512;
constexpr char32_t replacementCharacter = 0xFFFD;

bool isWhitespace(char c)
{
    // ASCII whitespace only; other bytes end a token.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isUnquotedStringCharacter(char c)
{
    // '/' counts as a word character, so "a//b" reads as one unquoted word; comments are only
    // recognised between tokens.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '_':
    case '$':
    case '+':
    case '/':
    case ':':
    case '.':
    case '-':
        return true;
    default:
        return false;
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    RefPtr<Value> parseDocument()
    {
        if (!skipWhitespaceAndComments())
            return nullptr;
        // A document that is empty or holds only comments is an empty dictionary.
        if (atEnd())
            return MutableDictionary::create();

        RefPtr<Value> document;
        if (peek() == '"' || isUnquotedStringCharacter(peek())) {
            // A string alone, or the first key of a ".strings" file.
            size_t start = m_position;
            document = parseString();
            if (!document || !skipWhitespaceAndComments())
                return nullptr;
            // For example, after reading a in "a = b;" the next character is '=', so the text is
            // reparsed as entries; "alone;" takes the same path through ';'.
            if (!atEnd() && (peek() == '=' || peek() == ';')) {
                // Rewinds so parseDictionaryEntries reads the first key again.
                m_position = start;
                auto dictionary = MutableDictionary::create();
                if (!parseDictionaryEntries(dictionary, false))
                    return nullptr;
                return dictionary;
            }
        } else
            document = parseValue();

        // Anything left after the single value makes the whole document invalid.
        if (!document || !skipWhitespaceAndComments() || !atEnd())
            return nullptr;
        return document;
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    // Valid only when not atEnd().
    char peek() const { return m_text[m_position]; }
    bool consume(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_position;
        return true;
    }

    // False on an unterminated block comment.
    bool skipWhitespaceAndComments()
    {
        while (!atEnd()) {
            if (isWhitespace(peek())) {
                ++m_position;
                continue;
            }
            // substr clamps to the remaining text, so on the last character this compares a
            // one-character view and fails.
            if (m_text.substr(m_position, 2) == "//") {
                auto end = m_text.find('\n', m_position);
                m_position = end == std::string_view::npos ? m_text.size() : end + 1;
                continue;
            }
            if (m_text.substr(m_position, 2) == "/*") {
                auto end = m_text.find("*/", m_position + 2);
                if (end == std::string_view::npos)
                    return false;
                m_position = end + 2;
                continue;
            }
            break;
        }
        return true;
    }

    RefPtr<Value> parseValue()
    {
        if (atEnd())
            return nullptr;
        switch (peek()) {
        case '{':
        case '(': {
            if (m_depth == maximumNesting)
                return nullptr;
            ++m_depth;
            RefPtr<Value> container;
            // When this fails, the character must be '(' because of the case labels.
            if (consume('{')) {
                auto dictionary = MutableDictionary::create();
                if (parseDictionaryEntries(dictionary, true))
                    container = std::move(dictionary);
            } else {
                consume('(');
                container = parseArrayItems();
            }
            // The depth is restored on both success and failure.
            --m_depth;
            return container;
        }
        case '<':
            ++m_position;
            return parseData();
        default:
            // Any other character, such as '=' or ')', goes to parseString, which returns null
            // when no word character follows.
            return parseString();
        }
    }

    // Pairs up to the closing brace, or up to the end of the text for a
    // ".strings" document.
    bool parseDictionaryEntries(MutableDictionary& dictionary, bool braced)
    {
        for (;;) {
            if (!skipWhitespaceAndComments())
                return false;
            // Reaching the end is success only for an unbraced document; an unclosed brace fails.
            if (atEnd())
                return !braced;
            if (braced && consume('}'))
                return true;

            auto key = parseString();
            if (!key || !skipWhitespaceAndComments())
                return false;
            // "key;" maps the key to itself.
            if (consume(';')) {
                dictionary.setObject(*key, *key);
                continue;
            }
            if (!consume('=') || !skipWhitespaceAndComments())
                return false;
            auto value = parseValue();
            if (!value || !skipWhitespaceAndComments() || !consume(';'))
                return false;
            // setObject takes the value first and the key second.
            dictionary.setObject(value.releaseNonNull(), key.releaseNonNull());
        }
    }

    // The items after '(' up to the closing parenthesis; a comma may follow
    // the last item.
    RefPtr<Value> parseArrayItems()
    {
        auto array = MutableArray::create();
        for (;;) {
            if (!skipWhitespaceAndComments())
                return nullptr;
            // Handles an empty array "()" and a trailing comma as in "(a, b,)".
            if (consume(')'))
                return array;
            auto item = parseValue();
            if (!item || !skipWhitespaceAndComments())
                return nullptr;
            array->addObject(item.releaseNonNull());
            if (consume(')'))
                return array;
            // A missing separator, as in "(a b)", fails.
            if (!consume(','))
                return nullptr;
        }
    }

    // Hex digit pairs after '<' up to '>', with whitespace anywhere between.
    RefPtr<Value> parseData()
    {
        std::string bytes;
        // -1 means no digit is waiting for its partner.
        int highNibble = -1;
        for (; !atEnd(); ++m_position) {
            char c = peek();
            if (c == '>') {
                ++m_position;
                // An odd digit count, as in <abc>, fails.
                if (highNibble >= 0)
                    return nullptr;
                return Data::create(bytes);
            }
            if (isWhitespace(c))
                continue;
            int digit = hexDigitValue(c);
            if (digit < 0)
                return nullptr;
            if (highNibble < 0)
                highNibble = digit;
            else {
                // The first digit is the high half: '0' then 'f' gives byte 0x0F.
                bytes += char(highNibble << 4 | digit);
                highNibble = -1;
            }
        }
        // Text that ends before '>' fails.
        return nullptr;
    }

    RefPtr<String> parseString()
    {
        if (atEnd())
            return nullptr;
        if (consume('"'))
            return parseQuotedString();
        size_t start = m_position;
        while (!atEnd() && isUnquotedStringCharacter(peek()))
            ++m_position;
        if (m_position == start)
            return nullptr;
        return String::create(m_text.substr(start, m_position - start));
    }

    RefPtr<String> parseQuotedString()
    {
        std::string text;
        for (;;) {
            // Jumps to the next quote or backslash and appends the run before it in one step.
            auto end = m_text.find_first_of("\"\\", m_position);
            if (end == std::string_view::npos)
                return nullptr;
            text.append(m_text.substr(m_position, end - m_position));
            m_position = end + 1;
            if (m_text[end] == '"')
                return String::create(text);
            if (!appendEscape(text))
                return nullptr;
        }
    }

    // The escape after a backslash.
    bool appendEscape(std::string& text)
    {
        if (atEnd())
            return false;
        char c = m_text[m_position++];
        switch (c) {
        case 'n':
            text += '\n';
            return true;
        case 't':
            text += '\t';
            return true;
        case 'r':
            text += '\r';
            return true;
        case 'a':
            text += '\a';
            return true;
        case 'b':
            text += '\b';
            return true;
        case 'f':
            text += '\f';
            return true;
        case 'v':
            text += '\v';
            return true;
        case 'U':
        case 'u':
            return appendUnicodeEscape(text);
        default:
            break;
        }
        if (c >= '0' && c <= '7') {
            // At most three octal digits in all: \101 is 65 ('A'), and \777 is 511, appended as
            // that code point.
            char32_t value = char32_t(c - '0');
            for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i)
                value = value * 8 + char32_t(m_text[m_position++] - '0');
            appendUTF8(text, value);
            return true;
        }
        // '"', '\\' and any other character stand for themselves.
        text += c;
        return true;
    }

    std::optional<char32_t> readFourHexDigits()
    {
        // Fewer than four characters left fails the escape.
        if (m_text.size() - m_position < 4)
            return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hexDigitValue(m_text[m_position + i]);
            if (digit < 0)
                return std::nullopt;
            value = value << 4 | char32_t(digit);
        }
        m_position += 4;
        return value;
    }

    // \Uxxxx is a UTF-16 code unit: a surrogate pair written as two escapes
    // makes one character, a surrogate on its own becomes U+FFFD.
    bool appendUnicodeEscape(std::string& text)
    {
        auto unit = readFourHexDigits();
        if (!unit)
            return false;
        if (isHighSurrogate(*unit)) {
            auto rest = m_text.substr(m_position);
            // A low surrogate can only follow as a second escape: a backslash, 'U' or 'u', and
            // four more characters.
            if (rest.size() >= 6 && rest[0] == '\\' && (rest[1] == 'U' || rest[1] == 'u')) {
                size_t afterHigh = m_position;
                m_position += 2;
                auto low = readFourHexDigits();
                if (low && isLowSurrogate(*low)) {
                    // For example, \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    appendUTF8(text, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                    return true;
                }
                // Not a low surrogate: that escape is read on its own.
                m_position = afterHigh;
            }
            appendUTF8(text, replacementCharacter);
            return true;
        }
        // A lone low surrogate also becomes U+FFFD.
        appendUTF8(text, isLowSurrogate(*unit) ? replacementCharacter : *unit);
        return true;
    }

    std::string_view m_text;
    size_t m_position { 0 };
    unsigned m_depth { 0 };
};

} // namespace

std::optional<std::string> decodeTextFile(std::string_view bytes)
{
    auto startsWith = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    // A UTF-16 byte-order mark decides the byte order, and only the bytes after the mark are
    // converted.
    if (startsWith("\xFF\xFE"))
        return convertToUTF8(bytes.data() + 2, bytes.size() - 2, UnicodeEncoding::UTF16LittleEndian);
    if (startsWith("\xFE\xFF"))
        return convertToUTF8(bytes.data() + 2, bytes.size() - 2, UnicodeEncoding::UTF16BigEndian);
    // A UTF-8 byte-order mark is dropped before validation.
    if (startsWith("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (!isValidUTF8(bytes.data(), bytes.size()))
        return std::nullopt;
    return std::string(bytes);
}

RefPtr<Value> parseOldStylePropertyList(std::string_view text)
{
    // Each call uses a new parser, so no state carries over between documents.
    return Parser(text).parseDocument();
}

} // namespace platform
