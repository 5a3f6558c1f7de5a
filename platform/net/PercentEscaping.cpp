/*
 * Adds and removes URL percent escapes. One table of allowed bytes drives both escaping entry
 * points, which differ only in the encoding check and in the query delimiters they also escape.
 */
#include "platform/net/PercentEscaping.h"

#include "platform/base/StringUtilities.h"

#include "platform/base/UTF8.h"

namespace platform {

namespace {

bool isAllowedInURL(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

template<typename Allowed> std::string escapingBytes(std::string_view text, Allowed isAllowed)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (isAllowed(byte)) {
            escaped += c;
            continue;
        }
        // Each refused byte becomes three characters, high nibble first: space (0x20) gives %20,
        // byte 0xE9 gives %E9.
        escaped += '%';
        escaped += hexDigits[byte >> 4];
        escaped += hexDigits[byte & 0xF];
    }
    return escaped;
}

} // namespace

std::optional<std::string> addingPercentEscapes(std::string_view text, TextEncoding encoding)
{
    // The encoding is only validated; the bytes are then escaped the same way for both encodings.
    switch (encoding) {
    case TextEncoding::ASCII:
        for (char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
        }
        break;
    case TextEncoding::UTF8:
        if (!isValidUTF8(text.data(), text.size()))
            return std::nullopt;
        break;
    }

    return escapingBytes(text, isAllowedInURL);
}

std::string addingPercentEscapesForQueryComponent(std::string_view text)
{
    // The query delimiters are refused as well, so inside a value '&' becomes %26 and '=' becomes
    // %3D.
    return escapingBytes(text, [](unsigned char c) { return isAllowedInURL(c) && c != '&' && c != '=' && c != '+' && c != ';'; });
}

std::string removingPercentEscapes(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text: "%41" gives 'A' (4 << 4 | 1 = 0x41), while
        // "%4" at the end or "%G1" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            decoded += char(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2]));
            i += 2;
            continue;
        }
        decoded += text[i];
    }
    return decoded;
}

} // namespace platform
