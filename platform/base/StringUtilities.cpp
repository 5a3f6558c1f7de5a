#include "platform/base/StringUtilities.h"

#include <algorithm>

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
