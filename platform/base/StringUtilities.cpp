#include "platform/base/StringUtilities.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace platform {

namespace {

bool isWhitespaceOrNewline(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence text[0..length), or
// U+FFFF (not white space) for anything else.
char32_t decode(std::string_view text)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    switch (text.size()) {
    case 1:
        return byte(0) < 0x80 ? byte(0) : 0xFFFF;
    case 2:
        if ((byte(0) & 0xE0) == 0xC0 && byte(0) >= 0xC2 && isContinuationByte(byte(1)))
            return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        return 0xFFFF;
    case 3:
        if ((byte(0) & 0xF0) == 0xE0 && isContinuationByte(byte(1)) && isContinuationByte(byte(2)))
            return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        return 0xFFFF;
    default:
        return 0xFFFF; // every white-space character is below U+10000
    }
}

// The length of the sequence that starts at text[0] by its first byte.
size_t leadingSequenceLength(std::string_view text)
{
    auto first = static_cast<unsigned char>(text[0]);
    size_t length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2
        : (first & 0xF0) == 0xE0                              ? 3
                                                              : 4;
    return std::min(length, text.size());
}

// The length of the last sequence of text: the continuation bytes at its end
// and the byte before them.
size_t trailingSequenceLength(std::string_view text)
{
    size_t length = 1;
    while (length < 4 && length < text.size() && isContinuationByte(static_cast<unsigned char>(text[text.size() - length])))
        ++length;
    return length;
}

} // namespace

std::string_view droppingLeadingWhitespaceAndNewlines(std::string_view text)
{
    while (!text.empty()) {
        size_t length = leadingSequenceLength(text);
        if (!isWhitespaceOrNewline(decode(text.substr(0, length))))
            break;
        text.remove_prefix(length);
    }
    return text;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text after white space and an optional sign; negative tells the sign.
std::string_view unsignedPart(std::string_view text, bool& negative)
{
    text = droppingLeadingWhitespaceAndNewlines(text);
    negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text;
}

} // namespace

double leadingDecimalNumberValue(std::string_view text)
{
    bool negative;
    text = unsignedPart(text, negative);
    size_t end = 0;
    size_t digits = 0;
    while (end < text.size() && isDigit(text[end]))
        ++end, ++digits;
    if (end < text.size() && text[end] == '.') {
        size_t fraction = end + 1;
        size_t q = fraction;
        while (q < text.size() && isDigit(text[q]))
            ++q;
        digits += q - fraction;
        if (digits)
            end = q;
    }
    if (!digits)
        return 0;
    // An exponent counts only when it has digits: "2e" reads as 2.
    bool negativeExponent = false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t q = end + 1;
        negativeExponent = q < text.size() && text[q] == '-';
        if (q < text.size() && (text[q] == '-' || text[q] == '+'))
            ++q;
        size_t exponentDigits = q;
        while (q < text.size() && isDigit(text[q]))
            ++q;
        if (q > exponentDigits)
            end = q;
    }
    // from_chars reads "1." and ".5" in the general format, and never
    // depends on the locale. Out of range it reports an error and leaves the
    // value alone: the magnitude then goes to infinity or zero.
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

int64_t leadingIntegerValue(std::string_view text)
{
    bool negative;
    text = unsignedPart(text, negative);
    // Gathered as a negative number so that the smallest value fits.
    constexpr int64_t smallest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            break;
        int digit = c - '0';
        if (value < (smallest + digit) / 10) {
            value = smallest;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == smallest ? std::numeric_limits<int64_t>::max() : -value;
}

bool leadingBooleanValue(std::string_view text)
{
    bool negative;
    text = unsignedPart(text, negative);
    size_t zeros = text.find_first_not_of('0');
    if (zeros == std::string_view::npos)
        return false;
    char c = text[zeros];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    while (!text.empty()) {
        size_t length = leadingSequenceLength(text);
        if (!isWhitespaceOrNewline(decode(text.substr(0, length))))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        size_t length = trailingSequenceLength(text);
        if (!isWhitespaceOrNewline(decode(text.substr(text.size() - length))))
            break;
        text.remove_suffix(length);
    }
    return std::string(text);
}

std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

} // namespace platform
