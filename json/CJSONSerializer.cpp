#include "json/CJSONSerializer.h"

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/UTF8.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zapri::json {

using namespace platform;

namespace {

const char* className(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return "Null";
    case Value::Kind::Number:
        return "Number";
    case Value::Kind::String:
        return "String";
    case Value::Kind::Array:
        return "Array";
    case Value::Kind::Dictionary:
        return "Dictionary";
    case Value::Kind::Data:
        return "Data";
    case Value::Kind::Date:
        return "Date";
    }
    return "Value";
}

[[noreturn]] void failToSerialize(const Value& value)
{
    throw Exception(genericExceptionName, "Could not serialize object '" + value.description() + "'");
}

// The lead byte of the three-byte forms of U+D000 to U+DFFF; among them are
// the unpaired surrogates that the decoder keeps (see CJSONScanner.h).
constexpr uint8_t surrogateLead = 0xED;

// The replacement text of a byte, or null when it is written unchanged.
// Escaping every character in one pass gives the same text as the
// step-by-step replacements starting with the backslash. A stop is a byte
// that has a replacement or may start a surrogate.
struct EscapeTable {
    const char* text[256] {};
    bool stop[256] {};
    constexpr EscapeTable()
    {
        text[uint8_t('\\')] = "\\\\";
        text[uint8_t('"')] = "\\\"";
        text[uint8_t('/')] = "\\/";
        text[uint8_t('\b')] = "\\b";
        text[uint8_t('\f')] = "\\f";
        text[uint8_t('\n')] = "\\n";
        text[uint8_t('\r')] = "\\r";
        text[uint8_t('\t')] = "\\t";
        for (int i = 0; i < 256; ++i)
            stop[i] = text[i] || i == surrogateLead;
    }
};
constexpr EscapeTable escapes;

inline bool isStop(uint8_t byte)
{
    return escapes.stop[byte];
}

// The first byte in [p, end) that needs an escape or may start a surrogate,
// or end.
inline const char* findStop(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i lastControl = _mm_set1_epi8(0x0D); // \b \t \n \f \r are 0x08 to 0x0D
    const __m128i lead = _mm_set1_epi8(char(surrogateLead));
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes up to 0x0D (unsigned), the three escaped characters and the
        // lead of a surrogate.
        __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(chunk, lastControl), chunk);
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, backslash), _mm_cmpeq_epi8(chunk, quote)),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, slash), controls));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, lead));
        if (int mask = _mm_movemask_epi8(hits)) {
            const char* candidate = p + __builtin_ctz(unsigned(mask));
            // Control bytes other than the five escaped ones are false hits.
            for (; candidate < p + 16; ++candidate) {
                if (isStop(uint8_t(*candidate)))
                    return candidate;
            }
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (isStop(uint8_t(*p)))
            return p;
    }
    return end;
}

// Writes the byte 0xED at p: a surrogate's three-byte form as its \uXXXX
// escape, anything else (U+D000 to U+D7FF, whose second byte is below A0,
// or a cut-off sequence) unchanged. Returns where the text goes on. Kept
// out of line: most text has no such byte.
[[gnu::noinline, gnu::cold]] const char* appendSurrogateLead(std::string& out, const char* p, const char* end)
{
    if (end - p < 3 || uint8_t(p[1]) < 0xA0 || uint8_t(p[1]) > 0xBF || (uint8_t(p[2]) & 0xC0) != 0x80) {
        out += *p;
        return p + 1;
    }
    static const char digits[] = "0123456789ABCDEF";
    unsigned unit = 0xD000 | ((uint8_t(p[1]) & 0x3F) << 6) | (uint8_t(p[2]) & 0x3F);
    char escape[6] = { '\\', 'u', digits[unit >> 12], digits[(unit >> 8) & 15], digits[(unit >> 4) & 15], digits[unit & 15] };
    out.append(escape, sizeof escape);
    return p + 3;
}

} // namespace

void CJSONSerializer::appendString(std::string& out, std::string_view text)
{
    out += '"';
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* stop = findStop(p, end);
        out.append(p, stop);
        if (stop == end)
            break;
        if (const char* replacement = escapes.text[uint8_t(*stop)]) [[likely]] {
            out += replacement;
            p = stop + 1;
        } else
            p = appendSurrogateLead(out, stop, end);
    }
    out += '"';
}

void CJSONSerializer::appendObject(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "null";
        return;
    case Value::Kind::Number: {
        auto& number = downcast<Number>(value);
        if (number.isOneByte() && (number.doubleValue() == 0 || number.doubleValue() == 1)) {
            out += number.doubleValue() ? "true" : "false";
            return;
        }
        // Negative zero keeps its sign, which the decoder reads back from
        // "-0"; the standard text of the number is "0".
        if (number.doubleValue() == 0 && std::signbit(number.doubleValue()))
            out += "-0";
        else if (!appendNumberText(out, number.doubleValue()))
            failToSerialize(value);
        return;
    }
    case Value::Kind::String:
        appendString(out, downcast<String>(value).utf8());
        return;
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (Value* item : downcast<Array>(value)) {
            if (!first)
                out += ',';
            first = false;
            appendObject(out, *item);
        }
        out += ']';
        return;
    }
    case Value::Kind::Dictionary: {
        out += '{';
        bool first = true;
        for (auto& entry : downcast<Dictionary>(value)) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, entry.key->utf8());
            out += ':';
            appendObject(out, *entry.value);
        }
        out += '}';
        return;
    }
    case Value::Kind::Data: {
        auto& data = downcast<Data>(value);
        if (!isValidUTF8(data.bytes(), data.length()))
            failToSerialize(value);
        appendString(out, data.asStringView());
        return;
    }
    case Value::Kind::Date:
        break;
    }
    throw Exception(genericExceptionName, std::string("Cannot serialize data of type '") + className(value) + "'");
}

Ref<String> CJSONSerializer::serializeObject(const Value& value) const
{
    std::string out;
    appendObject(out, value);
    return String::create(out);
}

Ref<String> CJSONSerializer::serializeDictionary(const Dictionary& dictionary) const
{
    return serializeObject(dictionary);
}

Ref<String> CJSONSerializer::serializeArray(const Array& array) const
{
    return serializeObject(array);
}

Ref<String> CJSONSerializer::serializeString(const String& string) const
{
    std::string out;
    appendString(out, string.utf8());
    return String::create(out);
}

Ref<String> CJSONSerializer::serializeNumber(const Number& number) const
{
    return serializeObject(number);
}

Ref<String> CJSONSerializer::serializeNull(const Value&) const
{
    return String::create("null");
}

} // namespace zapri::json
