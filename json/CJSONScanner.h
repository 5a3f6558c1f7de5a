// Reads JSON text (RFC 4627, with the leniencies below) into the platform's
// values: dictionaries, arrays, strings, numbers, booleans and null.
//
// Leniencies, all intended: a trailing comma before '}' or ']'; an object
// member whose value is missing or unrecognised leaves its key out; a
// repeated key keeps its last value; bytes after the top-level value are
// ignored; strings may hold raw control bytes; numbers may have leading
// zeros. Literals are matched as prefixes ("truex" reads true, then 'x' is
// judged by the enclosing container).
//
// Choices of this codec where the grammar leaves room:
//   - A string that reaches the end of the data fails with -15, except
//     when the data ends within the four digits of a \u escape, which is
//     -12 like any other \u escape without four hexadecimal digits.
//   - A raw run inside a string that is not valid UTF-8 fails the string
//     with -16 (nothing is silently dropped).
//   - An array position that yields no value ("[1,,2]", "[tru]") fails the
//     array with -8.
//   - A \u escape of a lone surrogate (one not forming a pair with the next
//     escape) stays in the text unpaired, in its three-byte generalized
//     UTF-8 form (ED A0..BF 80..BF; "\ud800" gives ED A0 80). Such a string
//     is not strict UTF-8; CJSONSerializer writes the unit back as the
//     same \u escape. A pair written as two escapes is one character.
//   - Objects and arrays nest at most maxDepth levels. The level that is
//     too deep fails with -17, but like every inner error it is written
//     over: the caller sees the code of the outermost object or array
//     (-4 or -8), with the position back at its start.
//
// Values of one scanner are placed in one arena (see platform::ValueArena):
// keeping any of them keeps the memory of all of them.
#pragma once

#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Error.h"
#include "json/CDataScanner.h"
#include "json/ScratchBuffer.h"

#include <string>
#include <vector>

namespace zapri::json {

inline constexpr const char* CJSONScannerErrorDomain = "CJSONScannerErrorDomain";

class CJSONScanner : public CDataScanner {
public:
    static constexpr unsigned maxDepth = 512;

    enum ErrorCode : int {
        DictionaryNotStarted = -1,
        DictionaryKeyNotScanned = -2,
        DictionaryKeyNotTerminated = -3,
        DictionaryValueNotScanned = -4,
        DictionaryPairsNotDelimited = -5,
        ArrayNotStarted = -7,
        ArrayValueNotScanned = -8,
        ArrayNotTerminated = -9,
        StringNotStarted = -11,
        StringUnicodeNotDecoded = -12,
        StringUnknownEscape = -13,
        NumberNotScanned = -14,
        StringNotTerminated = -15,
        StringNotUTF8 = -16,
        NestingTooDeep = -17, // only inside: an enclosing level reports
    };
    // The description text of one of the codes above.
    static const char* descriptionForCode(int);

    static platform::Ref<CJSONScanner> scannerWithData(platform::RefPtr<platform::Data>);

    CJSONScanner();
    ~CJSONScanner() override;

    // Converts a UTF-16 or UTF-32 document (recognised by its first four
    // bytes) to UTF-8; a document that does not decode leaves no data.
    void setData(platform::RefPtr<platform::Data>) override;

    // Each writes its value only on success and its error only on failure
    // (when an error slot is given). After a failure the position is back
    // where the failing object, array or string began.

    // Skips whitespace and scans one value of any kind. A position that
    // holds no recognisable value succeeds with an empty value.
    bool scanJSONObject(platform::RefPtr<platform::Value>* object, platform::RefPtr<platform::Error>* error = nullptr);
    // Scans one object starting exactly at the position.
    bool scanJSONDictionary(platform::RefPtr<platform::Dictionary>* dictionary, platform::RefPtr<platform::Error>* error = nullptr);
    // Scans one array starting exactly at the position.
    bool scanJSONArray(platform::RefPtr<platform::Array>* array, platform::RefPtr<platform::Error>* error = nullptr);
    // Skips whitespace and scans one string.
    bool scanJSONStringConstant(platform::RefPtr<platform::String>* string, platform::RefPtr<platform::Error>* error = nullptr);
    // Scans one number at the position.
    bool scanJSONNumberConstant(platform::RefPtr<platform::Number>* number, platform::RefPtr<platform::Error>* error = nullptr);
    // The run up to the next double quote or backslash (or the end).
    bool scanNotQuoteCharactersIntoString(platform::RefPtr<platform::String>* string);

private:
    // The scanning steps below work on raw pointers and return 0 or an
    // error code; the public operations turn codes into error objects,
    // which gives the same result as every level writing its own error:
    // the caller sees the code of the outermost failing level.
    int scanValue(platform::Value*& out, unsigned depth);
    int scanDictionaryAt(platform::Value*& out, unsigned depth);
    int scanArrayAt(platform::Value*& out, unsigned depth);
    int scanStringAt(platform::String*& out);
    int scanStringWithEscapes(const uint8_t* run, platform::String*& out);
    int scanNumberAt(platform::Value*& out);
    platform::Dictionary* makeDictionary(size_t firstEntry, bool hasMissingValues);
    void skipJSONWhitespace()
    {
        while (m_current < m_end && isWhitespace(*m_current))
            ++m_current;
    }
    platform::ValueArena& arena();
    bool fail(int code, const uint8_t* restoreTo, platform::RefPtr<platform::Error>* error);

    platform::RefPtr<platform::ValueArena> m_arena;
    ScratchBuffer<platform::Value*, 64> m_items; // elements of the open arrays
    ScratchBuffer<platform::DictionaryEntry, 64> m_entries; // members of the open objects
    std::vector<uint32_t> m_keyIndex; // hash table for repeated keys of large objects
    std::string m_text; // text of a string with escapes
};

} // namespace zapri::json
