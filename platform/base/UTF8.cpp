/*
 * Checks strict UTF-8, encodes code points as UTF-8, converts UTF-16 and UTF-32 to UTF-8, and cuts
 * UTF-8 text at a byte limit without splitting a sequence. convertToUTF8 reads each unit with
 * readUnit in the chosen byte order, joins surrogate pairs, and passes each resulting code point
 * to appendUTF8.
 */
#include "platform/base/UTF8.h"

#include <cstring>

namespace platform {

bool isValidUTF8(const void* bytes, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    const uint8_t* end = p + length;
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            // memcpy reads the eight bytes without needing the pointer to be aligned.
            std::memcpy(&word, p, 8);
            // A set high bit means some byte is not ASCII. The byte loop below then resumes at the
            // word's first byte, which may itself still be ASCII.
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        size_t extra;
        uint8_t low = 0x80, high = 0xBF; // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else
            return false;
        // The lead needs extra bytes after it. For example, with three bytes left and lead F0,
        // extra is 3 and end - p is 3, so the text is rejected.
        if (size_t(end - p) <= extra)
            return false;
        // Only the second byte has bounds that depend on the lead; the later bytes only have to be
        // continuation bytes.
        if (p[1] < low || p[1] > high)
            return false;
        for (size_t i = 2; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += extra + 1;
    }
    return true;
}

void appendUTF8(std::string& out, char32_t c)
{
    // For example, U+00E9 is below 0x800 and becomes C3 A9: 0xC0 | 0x03, then 0x80 | 0x29.
    if (c < 0x80)
        out.push_back(char(c));
    else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

namespace {

uint32_t readUnit(const uint8_t* p, size_t size, bool bigEndian)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(p[i]) << (8 * (bigEndian ? size - 1 - i : i));
    return value;
}

} // namespace

std::optional<std::string> convertToUTF8(const void* bytes, size_t length, UnicodeEncoding encoding)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    bool bigEndian = encoding == UnicodeEncoding::UTF16BigEndian || encoding == UnicodeEncoding::UTF32BigEndian;
    size_t unit = (encoding == UnicodeEncoding::UTF16BigEndian || encoding == UnicodeEncoding::UTF16LittleEndian) ? 2 : 4;
    // A trailing partial unit cannot be decoded.
    if (length % unit)
        return std::nullopt;
    std::string out;
    // The capacity is only a starting size; the string still grows when the output needs more.
    out.reserve(length / unit * 3 / 2 + 8);
    for (size_t i = 0; i < length; i += unit) {
        uint32_t c = readUnit(p + i, unit, bigEndian);
        if (unit == 2 && c >= 0xD800 && c <= 0xDBFF) {
            // Since the length is even, i + 2 >= length means no unit is left for the low
            // surrogate.
            if (i + 2 >= length)
                return std::nullopt;
            uint32_t low = readUnit(p + i + 2, 2, bigEndian);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low surrogate; the loop's own increment covers the high one.
            i += 2;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return std::nullopt;
        appendUTF8(out, c);
    }
    return out;
}

std::string_view prefixOfUTF8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Back over continuation bytes to the start of the character that the
    // cut would split, if the bytes before it make a lead byte.
    size_t start = end;
    // Steps back at most three bytes, since no sequence is longer than four.
    while (start > 0 && end - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    if (start < end) {
        auto lead = static_cast<unsigned char>(text[start]);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3
            : lead >= 0xC0                              ? 2
                                                        : 1;
        // For example, with text 61 C3 A9 and maxBytes 2, start is 1 and the lead C3 needs two
        // bytes. Since 1 + 2 > 2, the cut moves to 1. A stray continuation byte under a non-lead
        // byte leaves the cut where it was.
        if (lead >= 0xC0 && start + length > end)
            end = start;
    }
    return text.substr(0, end);
}

} // namespace platform
