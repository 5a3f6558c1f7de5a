/*
 * Decodes JSON into platform values by recursive descent on top of the CDataScanner cursor. Each
 * public scanJSON call notes where it started and calls internal At methods, which return 0 or an
 * error code. It passes any error code to fail, which rewinds to that start and empties the
 * scratch stacks. Values are allocated in an arena that the scanner owns. Members and items gather
 * on the shared stacks m_entries and m_items: each nested level uses the tail from its own first
 * index and shrinks it back when done. setData first converts UTF-16 and UTF-32 input to UTF-8.
 */
#include "json/CJSONScanner.h"

#include "platform/base/Null.h"
#include "platform/base/UTF8.h"
#include "json/NumberParsing.h"

#include <cstring>
#include <random>
#if defined(__SSE2__)
#include <emmintrin.h>
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Number;
using platform::Ref;
using platform::RefPtr;
using platform::String;
using platform::Value;
#endif

namespace zapri::json {

using platform::DictionaryEntry;
using platform::UnicodeEncoding;

namespace {

// Per-byte lookup tables built at compile time: hexValue holds a hex digit's value or -1, and
// numberByte marks the bytes a number run may contain.
struct ByteTables {
    int8_t hexValue[256];
    bool numberByte[256];
    constexpr ByteTables()
        : hexValue()
        , numberByte()
    {
        for (int i = 0; i < 256; ++i)
            hexValue[i] = -1;
        for (int i = 0; i < 10; ++i)
            hexValue['0' + i] = int8_t(i);
        for (int i = 0; i < 6; ++i) {
            hexValue['a' + i] = int8_t(10 + i);
            hexValue['A' + i] = int8_t(10 + i);
        }
        for (const char* c = "0123456789eE-."; *c; ++c)
            numberByte[uint8_t(*c)] = true;
    }
};
// Read-only, shared by every thread.
constexpr ByteTables tables;

// The first double quote or backslash in [p, end), or end. Sets nonASCII
// when a byte before it is 0x80 or above, so that only such runs pay for a
// UTF-8 check.
inline const uint8_t* findQuoteOrBackslash(const uint8_t* p, const uint8_t* end, bool& nonASCII)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    int highBits = 0;
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit i of stops is set when byte i of the chunk is a quote or a backslash; bit i of high
        // is set when byte i is 0x80 or above.
        int stops = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        int high = _mm_movemask_epi8(chunk);
        if (stops) {
            int index = __builtin_ctz(unsigned(stops));
            // Only high bytes before the stop count: for a stop at index 3, the mask (1 << 3) - 1
            // keeps bits 0 to 2, plus everything seen in earlier chunks.
            nonASCII |= (highBits | (high & ((1 << index) - 1))) != 0;
            return p + index;
        }
        highBits |= high;
        p += 16;
    }
    nonASCII |= highBits != 0;
#endif
    // With SSE2 fewer than 16 bytes remain here; without it this loop covers the whole range.
    for (; p < end; ++p) {
        if (*p == '"' || *p == '\\')
            return p;
        nonASCII |= *p >= 0x80;
    }
    return end;
}

// The value of four hexadecimal digits, or -1.
inline int hex4(const uint8_t* p)
{
    int a = tables.hexValue[p[0]], b = tables.hexValue[p[1]], c = tables.hexValue[p[2]], d = tables.hexValue[p[3]];
    // A non-hex byte is -1 in the table, so the OR of the four is negative exactly when one is
    // invalid; "00e9" gives 0xE9.
    if ((a | b | c | d) < 0)
        return -1;
    return (a << 12) | (b << 8) | (c << 4) | d;
}

// A surrogate code unit that is not part of a pair stays in the text in the
// three-byte form that UTF-8 would give it (ED A0..BF 80..BF), as in
// generalized UTF-8 (WTF-8). Strict UTF-8 has no such bytes, so the
// serializer can tell them apart and write the \uXXXX escape back. A high
// unit is only unpaired when no low one follows, so the text never holds a
// high then a low surrogate in this form.
inline void appendUnpairedSurrogate(std::string& text, int unit)
{
    // For 0xD800 this writes ED A0 80.
    text += char(0xE0 | (unit >> 12));
    text += char(0x80 | ((unit >> 6) & 0x3F));
    text += char(0x80 | (unit & 0x3F));
}

// Keys of large objects are hashed eight bytes at a time with a seed
// chosen at random for each process, so that a hostile reply cannot
// predict collisions and make an object quadratic to decode.
inline uint64_t hashKey(const platform::String& key)
{
    // Drawn once, on the first call, from two std::random_device draws.
    static const uint64_t seed = (uint64_t(std::random_device {}()) << 32) | std::random_device {}();
    const char* p = key.characters();
    size_t length = key.length();
    // Mixing in the length keeps "a" and "a" followed by a zero byte apart, since both would give
    // the same zero-padded tail.
    uint64_t hash = seed ^ (length * 0x9E3779B97F4A7C15ull);
    for (; length >= 8; p += 8, length -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    uint64_t tail = 0;
    // The last 0 to 7 bytes go into a zero-filled word.
    std::memcpy(&tail, p, length);
    hash = (hash ^ tail) * 0x94D049BB133111EBull;
    return hash ^ (hash >> 29);
}

inline bool sameKey(const platform::String& a, const platform::String& b)
{
    // The length and first byte reject most different keys before memcmp; two empty keys are
    // equal.
    return a.length() == b.length() && (!a.length() || (a.characters()[0] == b.characters()[0] && !std::memcmp(a.characters(), b.characters(), a.length())));
}

} // namespace

const char* CJSONScanner::descriptionForCode(int code)
{
    switch (code) {
    case DictionaryNotStarted:
        return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case DictionaryKeyNotScanned:
        return "Could not scan dictionary. Failed to scan a key.";
    case DictionaryKeyNotTerminated:
        return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case DictionaryValueNotScanned:
        return "Could not scan dictionary. Failed to scan a value.";
    case DictionaryPairsNotDelimited:
        return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case ArrayNotStarted:
        return "Could not scan array. Array that does not start with '[' character.";
    case ArrayValueNotScanned:
        return "Could not scan array. Could not scan a value.";
    case ArrayNotTerminated:
        return "Could not scan array. Array not terminated by a ']' character.";
    case StringNotStarted:
        return "Could not scan string constant. String not started by a '\"' character.";
    case StringUnicodeNotDecoded:
        return "Could not scan string constant. Unicode character could not be decoded.";
    case StringUnknownEscape:
        return "Could not scan string constant. Unknown escape code.";
    case NumberNotScanned:
        return "Could not scan number constant.";
    case StringNotTerminated:
        return "Could not scan string constant. String not terminated by a '\"' character.";
    case StringNotUTF8:
        return "Could not scan string constant. String is not valid UTF-8.";
    case NestingTooDeep:
        return "Could not scan value. Objects and arrays nested too deeply.";
    }
    // Codes without a message of their own get this generic one.
    return "Could not scan JSON.";
}

Ref<CJSONScanner> CJSONScanner::scannerWithData(RefPtr<Data> data)
{
    return makeScanner<CJSONScanner>(std::move(data));
}

CJSONScanner::CJSONScanner() = default;
CJSONScanner::~CJSONScanner() = default;

void CJSONScanner::setData(RefPtr<Data> data)
{
    if (data == m_data)
        return;
    // The arena is sized from one document, so a new buffer gets a new one on first use.
    m_arena = nullptr;
    if (data && data->length() >= 4) {
        const uint8_t* b = data->bytes();
        std::optional<UnicodeEncoding> encoding;
        // The pattern of zero bytes among the first four bytes picks the encoding; for example, 7B
        // 00 22 00 is UTF-16 little-endian.
        if (!b[0] && !b[1] && !b[2] && b[3])
            encoding = UnicodeEncoding::UTF32BigEndian;
        else if (!b[0] && b[1] && !b[2] && b[3])
            encoding = UnicodeEncoding::UTF16BigEndian;
        else if (b[0] && !b[1] && !b[2] && !b[3])
            encoding = UnicodeEncoding::UTF32LittleEndian;
        else if (b[0] && !b[1] && b[2] && !b[3])
            encoding = UnicodeEncoding::UTF16LittleEndian;
        if (encoding) {
            // The only case where the document is copied.
            auto utf8 = platform::convertToUTF8(b, data->length(), *encoding);
            // A failed conversion leaves the scanner with no data, so scanning then fails at once.
            CDataScanner::setData(utf8 ? RefPtr<Data>(Data::create(*utf8)) : nullptr);
            return;
        }
    }
    CDataScanner::setData(std::move(data));
}

platform::ValueArena& CJSONScanner::arena()
{
    // Sized from the document so that a typical reply needs one block.
    if (!m_arena)
        m_arena = platform::ValueArena::create(size_t(m_length) * 2 + 256);
    return *m_arena;
}

bool CJSONScanner::fail(int code, const uint8_t* restoreTo, RefPtr<Error>* error)
{
    // Rewinds to where the public call started and empties the stacks, which nested levels leave
    // filled when they fail, so the next scan starts empty.
    m_current = restoreTo;
    m_items.clear();
    m_entries.clear();
    if (error)
        *error = Error::create(CJSONScannerErrorDomain, code, descriptionForCode(code));
    return false;
}

bool CJSONScanner::scanJSONObject(RefPtr<Value>* object, RefPtr<Error>* error)
{
    // Leading whitespace is skipped first, so a failure rewinds to just after it.
    skipJSONWhitespace();
    const uint8_t* start = m_current;
    Value* value = nullptr;
    if (int code = scanValue(value, 0))
        return fail(code, start, error);
    if (object)
        *object = value;
    return true;
}

bool CJSONScanner::scanJSONDictionary(RefPtr<Dictionary>* dictionary, RefPtr<Error>* error)
{
    const uint8_t* start = m_current;
    // Unlike scanJSONObject, this skips no whitespace before the '{'.
    if (m_current >= m_end || *m_current != '{')
        return fail(DictionaryNotStarted, start, error);
    Value* value = nullptr;
    // Depth 1 counts this outermost dictionary.
    if (int code = scanDictionaryAt(value, 1))
        return fail(code, start, error);
    if (dictionary)
        *dictionary = static_cast<Dictionary*>(value);
    return true;
}

bool CJSONScanner::scanJSONArray(RefPtr<Array>* array, RefPtr<Error>* error)
{
    const uint8_t* start = m_current;
    if (m_current >= m_end || *m_current != '[')
        return fail(ArrayNotStarted, start, error);
    Value* value = nullptr;
    if (int code = scanArrayAt(value, 1))
        return fail(code, start, error);
    if (array)
        *array = static_cast<Array*>(value);
    return true;
}

bool CJSONScanner::scanJSONStringConstant(RefPtr<String>* string, RefPtr<Error>* error)
{
    // The start is taken before whitespace is skipped, so a failure also gives the whitespace
    // back.
    const uint8_t* start = m_current;
    skipJSONWhitespace();
    if (m_current >= m_end || *m_current != '"')
        return fail(StringNotStarted, start, error);
    platform::String* value = nullptr;
    if (int code = scanStringAt(value))
        return fail(code, start, error);
    if (string)
        *string = value;
    return true;
}

bool CJSONScanner::scanJSONNumberConstant(RefPtr<Number>* number, RefPtr<Error>* error)
{
    const uint8_t* start = m_current;
    Value* value = nullptr;
    if (int code = scanNumberAt(value))
        return fail(code, start, error);
    if (number)
        *number = static_cast<Number*>(value);
    return true;
}

bool CJSONScanner::scanNotQuoteCharactersIntoString(RefPtr<String>* string)
{
    bool nonASCII = false;
    const uint8_t* stop = findQuoteOrBackslash(m_current, m_end, nonASCII);
    // Bytes that are not valid UTF-8 still advance the position, with a null output.
    if (stop == m_current)
        return false;
    if (string)
        *string = decode(m_current, stop);
    m_current = stop;
    return true;
}

// Returns 0 with out null when no value starts here; otherwise it returns the value or an error
// code. depth is the enclosing container's, and a nested container gets depth + 1.
int CJSONScanner::scanValue(Value*& out, unsigned depth)
{
    skipJSONWhitespace();
    out = nullptr;
    // At the end there is neither a value nor an error; the caller decides: an array fails, and a
    // dictionary member is dropped.
    if (m_current >= m_end)
        return 0;
    size_t remaining = size_t(m_end - m_current);
    switch (*m_current) {
    case '"': {
        platform::String* string = nullptr;
        int code = scanStringAt(string);
        out = string;
        return code;
    }
    // A single quote is reported as a string error, not treated as no value.
    case '\'':
        // Strings must open with a double quote.
        return StringNotStarted;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return scanNumberAt(out);
    case '{':
        return scanDictionaryAt(out, depth + 1);
    case '[':
        return scanArrayAt(out, depth + 1);
    case 't':
        // Bytes such as "tru" match nothing and, like any unknown byte, give no value and consume
        // nothing.
        if (remaining >= 4 && !std::memcmp(m_current, "true", 4)) {
            m_current += 4;
            out = &Number::boolean(true);
        }
        return 0;
    case 'f':
        if (remaining >= 5 && !std::memcmp(m_current, "false", 5)) {
            m_current += 5;
            out = &Number::boolean(false);
        }
        return 0;
    case 'n':
        if (remaining >= 4 && !std::memcmp(m_current, "null", 4)) {
            m_current += 4;
            out = &platform::Null::null();
        }
        return 0;
    default:
        // No recognisable value here: succeed with none, consuming nothing.
        return 0;
    }
}

// Called with m_current on the opening quote; on success m_current ends just past the closing one.
int CJSONScanner::scanStringAt(platform::String*& out)
{
    const uint8_t* run = m_current + 1; // after the opening quote
    bool nonASCII = false;
    const uint8_t* stop = findQuoteOrBackslash(run, m_end, nonASCII);
    // Reaching the end without a quote means the string never closed.
    if (stop == m_end)
        return StringNotTerminated;
    // The first escape hands the whole string to the slower path, which starts again from the same
    // run.
    if (*stop == '\\')
        return scanStringWithEscapes(run, out);
    // The UTF-8 check is skipped when the run held no byte of 0x80 or above.
    if (nonASCII && !platform::isValidUTF8(run, size_t(stop - run)))
        return StringNotUTF8;
    out = platform::String::createInArena(arena(), reinterpret_cast<const char*>(run), size_t(stop - run));
    m_current = stop + 1;
    return 0;
}

// Rebuilds the string in m_text from p, the first byte after the opening quote; m_text is shared
// by every string this scanner decodes, hence the clear.
int CJSONScanner::scanStringWithEscapes(const uint8_t* p, platform::String*& out)
{
    m_text.clear();
    for (;;) {
        // Runs between escapes are taken in one piece.
        bool nonASCII = false;
        const uint8_t* stop = findQuoteOrBackslash(p, m_end, nonASCII);
        if (stop == m_end)
            return StringNotTerminated;
        if (nonASCII && !platform::isValidUTF8(p, size_t(stop - p)))
            return StringNotUTF8;
        m_text.append(reinterpret_cast<const char*>(p), size_t(stop - p));
        p = stop + 1;
        if (*stop == '"')
            break;
        // A backslash as the last byte leaves no escape letter.
        if (p >= m_end)
            return StringNotTerminated;
        switch (*p++) {
        case '"':
            m_text += '"';
            break;
        case '\\':
            m_text += '\\';
            break;
        case '/':
            m_text += '/';
            break;
        case 'b':
            m_text += '\b';
            break;
        case 'f':
            m_text += '\f';
            break;
        case 'n':
            m_text += '\n';
            break;
        case 'r':
            m_text += '\r';
            break;
        case 't':
            m_text += '\t';
            break;
        case 'u': {
            // The length check keeps hex4 from reading past the end.
            int unit = m_end - p >= 4 ? hex4(p) : -1;
            if (unit < 0)
                return StringUnicodeNotDecoded;
            p += 4;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A pair written as two escapes is one character.
                int low = (m_end - p >= 6 && p[0] == '\\' && p[1] == 'u') ? hex4(p + 2) : -1;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    platform::appendUTF8(m_text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                    p += 6;
                } else
                    appendUnpairedSurrogate(m_text, unit);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF)
                appendUnpairedSurrogate(m_text, unit);
            else
                platform::appendUTF8(m_text, char32_t(unit));
            break;
        }
        default:
            // Any other letter after a backslash fails the string.
            return StringUnknownEscape;
        }
    }
    out = platform::String::createInArena(arena(), m_text.data(), m_text.size());
    // p is already past the closing quote.
    m_current = p;
    return 0;
}

int CJSONScanner::scanNumberAt(Value*& out)
{
    // The number is the leading decimal number of the longest run of
    // number bytes ("0123456789eE-."); the whole run is consumed.
    const char* start = reinterpret_cast<const char*>(m_current);
    const char* end = reinterpret_cast<const char*>(m_end);
    double value = 0;
    // For "12-3", parsing stops after 12 and the loop below also consumes "-3", so the value is
    // 12.
    const char* p = platform::parseDecimalNumber(start, end, value);
    while (p < end && tables.numberByte[uint8_t(*p)])
        ++p;
    // Reachable through scanJSONNumberConstant, which can call this at any byte; scanValue calls
    // it only at '-' or a digit, which the run always consumes.
    if (p == start)
        return NumberNotScanned;
    out = Number::createInArena(arena(), value);
    m_current = reinterpret_cast<const uint8_t*>(p);
    return 0;
}

int CJSONScanner::scanDictionaryAt(Value*& out, unsigned depth)
{
    // Each nested dictionary or array is one more call level, so the limit bounds the recursion.
    if (depth > maxDepth)
        return NestingTooDeep;
    ++m_current; // '{'
    // This dictionary's members occupy m_entries from first on; a nested value pushes entries and
    // shrinks them back before the next member is added.
    size_t first = m_entries.size();
    bool hasMissingValues = false;
    for (;;) {
        if (m_current < m_end && *m_current == '}')
            break;
        skipJSONWhitespace();
        if (m_current < m_end && *m_current == '}')
            break;
        if (m_current >= m_end || *m_current != '"')
            return DictionaryKeyNotScanned;
        platform::String* key = nullptr;
        // Any string error in a key, invalid UTF-8 included, is reported as a key that did not
        // scan.
        if (scanStringAt(key))
            return DictionaryKeyNotScanned;
        skipJSONWhitespace();
        if (m_current >= m_end || *m_current != ':')
            return DictionaryKeyNotTerminated;
        ++m_current;
        Value* value = nullptr;
        if (scanValue(value, depth))
            return DictionaryValueNotScanned;
        // A member without a value is kept for now: it removes its key
        // when the dictionary is made.
        hasMissingValues |= !value;
        // {"a": , "b": 1} stores "a" with no value, because scanValue finds nothing at the ','.
        m_entries.push_back({ key, value });
        skipJSONWhitespace();
        if (m_current < m_end && *m_current == ',') {
            ++m_current;
            skipJSONWhitespace();
            // A comma just before '}' is accepted, as in {"a": 1,}.
            if (m_current < m_end && *m_current == '}')
                break;
            continue;
        }
        if (m_current < m_end && *m_current == '}')
            break;
        return DictionaryPairsNotDelimited;
    }
    ++m_current; // '}'
    out = makeDictionary(first, hasMissingValues);
    // Gives back this level's stack space once makeDictionary has used it.
    m_entries.shrink(first);
    return 0;
}

Dictionary* CJSONScanner::makeDictionary(size_t first, bool hasMissingValues)
{
    DictionaryEntry* entries = m_entries.data() + first;
    size_t count = m_entries.size() - first;
    // Replay the members in order as "set" (a value) and "remove" (no
    // value): a repeated key keeps its first place and its last value, a
    // removed key is gone, a key set again after removal goes last. The
    // result is compacted in place; index < 0 marks a removed entry.
    constexpr size_t linearLimit = 16;
    size_t tableMask = 0;
    if (count > linearLimit) {
        size_t tableSize = 16;
        // 17 members give 64 slots: the size doubles from 16 while it is below 34, so the table
        // stays at most half full.
        while (tableSize < count * 2)
            tableSize *= 2;
        // A slot holds an entry's written index plus one, so 0 marks an empty slot.
        m_keyIndex.assign(tableSize, 0);
        tableMask = tableSize - 1;
    } else if (!hasMissingValues) {
        // Small objects: when no key repeats, the members are the result.
        bool repeated = false;
        // Up to 16 members, comparing every pair costs at most 120 comparisons.
        for (size_t i = 1; i < count && !repeated; ++i) {
            for (size_t j = 0; j < i && !repeated; ++j)
                repeated = sameKey(*entries[i].key, *entries[j].key);
        }
        if (!repeated)
            return Dictionary::createInArena(arena(), entries, count);
    }

    // a:1, b:2, a:3 gives {a:3, b:2}; a:1, a:(none), a:5 gives {a:5}, since the removal nulls the
    // first entry and the later set is written as a new entry after it.
    size_t written = 0;
    for (size_t read = 0; read < count; ++read) {
        DictionaryEntry entry = entries[read];
        size_t match = SIZE_MAX;
        uint32_t* slot = nullptr;
        if (tableMask) {
            for (size_t i = hashKey(*entry.key) & tableMask;; i = (i + 1) & tableMask) {
                if (!m_keyIndex[i]) {
                    slot = &m_keyIndex[i];
                    break;
                }
                // A slot may point at an entry whose value was removed; it still matches by key,
                // and the check below then writes the new value as a fresh entry and repoints the
                // slot.
                if (sameKey(*entries[m_keyIndex[i] - 1].key, *entry.key)) {
                    slot = &m_keyIndex[i];
                    match = m_keyIndex[i] - 1;
                    break;
                }
            }
        } else {
            for (size_t i = 0; i < written; ++i) {
                // Removed entries are skipped, so a key set again after removal is appended.
                if (entries[i].value && sameKey(*entries[i].key, *entry.key)) {
                    match = i;
                    break;
                }
            }
        }
        if (match != SIZE_MAX && entries[match].value) {
            entries[match].value = entry.value; // replace in place, or remove
            continue;
        }
        if (!entry.value)
            continue; // removing a key that is absent
        // written never passes read, so this only moves entries toward the front of the same
        // storage.
        entries[written] = entry;
        if (slot)
            *slot = uint32_t(written + 1);
        ++written;
    }
    size_t kept = 0;
    // Removals leave null values among the written entries; this pass closes the gaps and keeps
    // the order.
    for (size_t i = 0; i < written; ++i) {
        if (entries[i].value)
            entries[kept++] = entries[i];
    }
    return Dictionary::createInArena(arena(), entries, kept);
}

int CJSONScanner::scanArrayAt(Value*& out, unsigned depth)
{
    if (depth > maxDepth)
        return NestingTooDeep;
    ++m_current; // '['
    skipJSONWhitespace();
    size_t first = m_items.size();
    // At the end of the data the loop still runs, and the empty scanValue result fails the array.
    while (m_current >= m_end || *m_current != ']') {
        Value* value = nullptr;
        // Unlike a dictionary member, an item with no value fails the array, as in [1, x].
        if (scanValue(value, depth) || !value)
            return ArrayValueNotScanned;
        m_items.push_back(value);
        skipJSONWhitespace();
        if (m_current < m_end && *m_current == ',') {
            ++m_current;
            skipJSONWhitespace();
            // continue checks for ']' again, so [1,] is accepted.
            continue;
        }
        if (m_current < m_end && *m_current == ']')
            break;
        return ArrayNotTerminated;
    }
    ++m_current; // ']'
    out = Array::createInArena(arena(), m_items.data() + first, m_items.size() - first);
    m_items.shrink(first);
    return 0;
}

} // namespace zapri::json
