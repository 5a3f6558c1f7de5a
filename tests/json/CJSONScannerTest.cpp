/*
 * Tests the JSON scanner, which reads objects, arrays, strings, numbers and literals from a byte
 * buffer and reports failures as Error objects with negative codes in one domain. A failed scan
 * returns false, leaves its output slot as it was and moves the location back to where the failing
 * construct started. A nested failure is reported by the outermost level that fails. Scanning a
 * value can also succeed with no value when nothing recognisable starts at the location. Input in
 * UTF-16 or UTF-32 is converted to UTF-8 when the scanner is created.
 */
#include "json/CJSONScanner.h"
#include "platform/base/Null.h"

#include <gtest/gtest.h>

using platform::Data;

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Number;
using platform::Ref;
using platform::RefPtr;
using platform::String;
using platform::Value;

using namespace zapri::json;

namespace {

Ref<CJSONScanner> scannerOver(std::string_view bytes)
{
    return CJSONScanner::scannerWithData(Data::create(bytes));
}

// One expected failure: the input, the scanner error code and the exact localized description.
struct ErrorCase {
    const char* input;
    int code;
    const char* description;
};

// ASSERT_TRUE in this void helper returns only from the helper, so the caller's location check
// still runs after a missing error.
void expectError(bool succeeded, const RefPtr<Error>& error, const ErrorCase& c)
{
    EXPECT_FALSE(succeeded) << c.input;
    ASSERT_TRUE(error) << c.input;
    EXPECT_EQ(error->domain(), "CJSONScannerErrorDomain");
    EXPECT_EQ(error->code(), c.code) << c.input;
    EXPECT_EQ(error->localizedDescription(), c.description) << c.input;
}

} // namespace

TEST(CJSONScanner, DictionaryErrors)
{
    const ErrorCase cases[] = {
        { "[]", -1, "Could not scan dictionary. Dictionary that does not start with '{' character." },
        { " {}", -1, "Could not scan dictionary. Dictionary that does not start with '{' character." },
        { "{1:2}", -2, "Could not scan dictionary. Failed to scan a key." },
        { "{\"a\\x\":1}", -2, "Could not scan dictionary. Failed to scan a key." },
        { "{\"a\" 1}", -3, "Could not scan dictionary. Key was not terminated with a ':' character." },
        { "{\"a\":'b'}", -4, "Could not scan dictionary. Failed to scan a value." },
        { "{\"a\":\"\\x\"}", -4, "Could not scan dictionary. Failed to scan a value." },
        { "{\"a\":[1 2]}", -4, "Could not scan dictionary. Failed to scan a value." },
        { "{\"a\":1 \"b\":2}", -5, "Could not scan dictionary. Key value pairs not delimited with a ',' character." },
        { "{\"a\":x}", -5, "Could not scan dictionary. Key value pairs not delimited with a ',' character." },
        { "{\"a\":1", -5, "Could not scan dictionary. Key value pairs not delimited with a ',' character." },
        { "{\"a\":1,,}", -2, "Could not scan dictionary. Failed to scan a key." },
    };
    // The rows trace the codes. A leading space or a '[' gives -1 because the object scan does not
    // skip whitespace. A non-string key or a double comma gives -2, and a missing ':' gives -3. A
    // value that fails gives -4. A value position with nothing recognisable, or a missing closing
    // brace, gives -5, because the scanner then expects ',' or '}'.
    for (auto& c : cases) {
        auto scanner = scannerOver(c.input);
        RefPtr<Dictionary> dictionary;
        RefPtr<Error> error;
        expectError(scanner->scanJSONDictionary(&dictionary, &error), error, c);
        EXPECT_EQ(dictionary, nullptr);
        // Every failure restores location 0, the brace of the failing object, however deep the
        // error began.
        EXPECT_EQ(scanner->scanLocation(), 0u) << c.input; // back at the start of the failing object
    }
}

TEST(CJSONScanner, ArrayErrors)
{
    const ErrorCase cases[] = {
        { "{}", -7, "Could not scan array. Array that does not start with '[' character." },
        { "[1,'a']", -8, "Could not scan array. Could not scan a value." },
        { "[1,,2]", -8, "Could not scan array. Could not scan a value." }, // a position with no value
        { "[tru]", -8, "Could not scan array. Could not scan a value." },
        { "[1,", -8, "Could not scan array. Could not scan a value." },
        { "[1e+3]", -9, "Could not scan array. Array not terminated by a ']' character." },
        { "[truex]", -9, "Could not scan array. Array not terminated by a ']' character." },
        { "[1 2]", -9, "Could not scan array. Array not terminated by a ']' character." },
    };
    // A first byte other than '[' gives -7. A position after '[' or ',' with a failing value, or
    // with no value at all, gives -8. A value followed by neither ',' nor ']' gives -9: "1e+3"
    // ends its number run at '+', and "truex" matches true as a prefix and leaves 'x'.
    for (auto& c : cases) {
        auto scanner = scannerOver(c.input);
        RefPtr<Array> array;
        RefPtr<Error> error;
        expectError(scanner->scanJSONArray(&array, &error), error, c);
        EXPECT_EQ(scanner->scanLocation(), 0u) << c.input;
    }
}

TEST(CJSONScanner, StringAndNumberErrors)
{
    const ErrorCase strings[] = {
        { "  'single'", -11, "Could not scan string constant. String not started by a '\"' character." },
        { "\"\\u12G4\"", -12, "Could not scan string constant. Unicode character could not be decoded." },
        { "\"\\u12\"", -12, "Could not scan string constant. Unicode character could not be decoded." },
        { "\"a\\xb\"", -13, "Could not scan string constant. Unknown escape code." },
        { "\"no end", -15, "Could not scan string constant. String not terminated by a '\"' character." },
        { "\"ends in escape\\", -15, "Could not scan string constant. String not terminated by a '\"' character." },
        { "\"caf\xe9\"", -16, "Could not scan string constant. String is not valid UTF-8." },
        { "\"x\\n caf\xe9\"", -16, "Could not scan string constant. String is not valid UTF-8." },
    };
    for (auto& c : strings) {
        auto scanner = scannerOver(c.input);
        RefPtr<String> string;
        RefPtr<Error> error;
        expectError(scanner->scanJSONStringConstant(&string, &error), error, c);
        EXPECT_EQ(scanner->scanLocation(), 0u) << c.input; // before the skipped whitespace
    }

    auto scanner = scannerOver("x1");
    RefPtr<Error> error;
    // The null output slot is accepted; the scan still fails with -14 because no number starts at
    // 'x'.
    expectError(scanner->scanJSONNumberConstant(nullptr, &error), error, { "x1", -14, "Could not scan number constant." });
}

TEST(CJSONScanner, OutermostFailingLevelReportsAndRestoresPosition)
{
    // The string fails (-13), its array (-8), then the object (-4): the
    // caller sees the object's error and the position of its brace.
    auto scanner = scannerOver("  {\"a\": [1, \"\\q\"]}");
    // Preloading the slot with the shared Null object shows that a failed scan leaves the caller's
    // value as it was.
    RefPtr<Value> value = &platform::Null::null();
    RefPtr<Error> error;
    EXPECT_FALSE(scanner->scanJSONObject(&value, &error));
    EXPECT_EQ(error->code(), -4);
    // Location 2 is the brace after the leading spaces. The whitespace skipped before the object
    // stays consumed, while everything from the brace on is given back.
    EXPECT_EQ(scanner->scanLocation(), 2u);
    EXPECT_EQ(value.get(), &platform::Null::null()); // untouched on failure

    // Without an error slot the failure is the same, just silent.
    EXPECT_FALSE(scanner->scanJSONObject(&value));
    EXPECT_EQ(scanner->scanLocation(), 2u);
}

TEST(CJSONScanner, NestingBeyondTheLimitFailsCleanly)
{
    // maxDepth nested arrays sit exactly at the limit and scan.
    std::string deep(CJSONScanner::maxDepth, '[');
    deep += std::string(CJSONScanner::maxDepth, ']');
    RefPtr<Array> array;
    EXPECT_TRUE(scannerOver(deep)->scanJSONArray(&array));

    // One more level exceeds the limit; the inner failures pass outward and only the outermost
    // array's -8 reaches the caller.
    std::string tooDeep = "[" + deep + "]";
    RefPtr<Error> error;
    EXPECT_FALSE(scannerOver(tooDeep)->scanJSONArray(&array, &error));
    EXPECT_EQ(error->code(), -8); // the outermost array reports

    // Far deeper input does not exhaust the stack.
    std::string hostile(1 << 20, '{');
    // Depth 1 << 20 is far past the limit, yet the failure surfaces as the outer object's -4 like
    // any other failing value.
    EXPECT_FALSE(scannerOver("{\"a\":" + hostile)->scanJSONDictionary(nullptr, &error));
    EXPECT_EQ(error->code(), -4);
    RefPtr<Error> innermost;
    auto scanner = scannerOver(tooDeep);
    // After maxDepth '[' bytes are consumed by hand, one "[" and the closing brackets remain.
    // scanJSONArray therefore parses "[]" and leaves the extra ']' unread, since levels consumed
    // by scanCharacter do not count toward the limit.
    for (unsigned i = 0; i < CJSONScanner::maxDepth; ++i)
        ASSERT_TRUE(scanner->scanCharacter(u'['));
    EXPECT_TRUE(scanner->scanJSONArray(nullptr, &innermost)); // 512 levels from here are fine
}

TEST(CJSONScanner, ValuesAndNoValueOutcomes)
{
    // Each row gives the value's description, or null when the scan succeeds with no value, and
    // the location afterwards.
    struct Case {
        const char* input;
        const char* description; // null: succeeded with no value
        uint32_t location;
    } cases[] = {
        { "  true,", "1", 6 },
        { "truex", "1", 4 }, // literals match as prefixes
        { "false", "0", 5 },
        { "null", "<null>", 4 },
        { "nul", nullptr, 0 },
        { "+1", nullptr, 0 },
        { ".5", nullptr, 0 },
        { "", nullptr, 0 },
        { "   ", nullptr, 3 },
        { "-0.5e-3", "-0.0005", 7 },
        { "00012", "12", 5 },
        { "1.2.3", "1.2", 5 },
        { "\"a\\u00e9\\u00E9\"", "a\xc3\xa9\xc3\xa9", 15 },
    };
    // Leading whitespace is skipped and stays consumed even when no value follows, so "   " ends
    // at 3. A partial literal such as "nul", or text starting with '+' or '.', gives no value and
    // no movement.
    for (auto& c : cases) {
        auto scanner = scannerOver(c.input);
        RefPtr<Value> value;
        ASSERT_TRUE(scanner->scanJSONObject(&value)) << c.input;
        if (c.description) {
            ASSERT_TRUE(value) << c.input;
            EXPECT_EQ(value->description(), c.description) << c.input;
        } else
            EXPECT_EQ(value, nullptr) << c.input;
        EXPECT_EQ(scanner->scanLocation(), c.location) << c.input;
    }
    RefPtr<Value> value;
    scannerOver("true")->scanJSONObject(&value);
    // true is a boolean Number whose description is "1", so booleans and numbers share one type.
    EXPECT_TRUE(downcast<Number>(*value).isBoolean());
    scannerOver("10")->scanJSONObject(&value);
    EXPECT_FALSE(downcast<Number>(*value).isOneByte()); // integral text is still a double
}

TEST(CJSONScanner, StringEscapes)
{
    struct Case {
        const char* input;
        std::string_view text;
    } cases[] = {
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        { R"("\ud83d\ude00")", "\xf0\x9f\x98\x80" }, // a pair is one character
        // A lone surrogate stays, in its three-byte form.
        { R"("\ud83dx")", "\xed\xa0\xbdx" },
        { R"("\ude00\ud83d")", "\xed\xb8\x80\xed\xa0\xbd" },
        { R"("\ud83d\u0041")", "\xed\xa0\xbd"
                               "A" },
        { R"("\uD800\uDBFF\uDC00\uDFFF")", "\xed\xa0\x80\xf4\x8f\xb0\x80\xed\xbf\xbf" }, // the bounds
        { R"("\ud83d\\ude00")", "\xed\xa0\xbd\\ude00" }, // an escaped backslash is no escape
        { R"("\ud7ff\ue000")", "\xed\x9f\xbf\xee\x80\x80" }, // neighbours of the surrogates
        { R"("\u0000")", std::string_view("\0", 1) },
        { "\"raw\ncontrol\x01 bytes\"", "raw\ncontrol\x01 bytes" },
        { "\"caf\xc3\xa9 \\n and a long run of plain text after the escape\"", "caf\xc3\xa9 \n and a long run of plain text after the escape" },
    };
    for (auto& c : cases) {
        RefPtr<String> string;
        ASSERT_TRUE(scannerOver(c.input)->scanJSONStringConstant(&string)) << c.input;
        EXPECT_EQ(string->utf8(), c.text) << c.input;
    }
}

TEST(CJSONScanner, ScanNotQuoteCharacters)
{
    // The run stops at the backslash as well as at a quote, so escapes are left for the caller.
    // The retry at the backslash finds an empty run, fails and keeps location 3.
    auto scanner = scannerOver("abc\\\"def\"");
    RefPtr<String> run;
    EXPECT_TRUE(scanner->scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(*run, "abc");
    EXPECT_FALSE(scanner->scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(scanner->scanLocation(), 3u);
}

TEST(CJSONScanner, EncodingDetection)
{
    const std::string utf8 = "{\"k\":\"\xc3\xa9\"}";
    // Each character becomes width bytes in the chosen order. For '{' (0x7B) with width 2
    // big-endian, i = 0 shifts by 8 and emits 0x00, then i = 1 emits 0x7B.
    auto widen = [&](int width, bool bigEndian) {
        // Each character of the ASCII-and-U+00E9 document as one code unit.
        std::string out;
        std::u32string text = U"{\"k\":\"\u00e9\"}";
        for (char32_t c : text) {
            for (int i = 0; i < width; ++i) {
                int shift = 8 * (bigEndian ? width - 1 - i : i);
                out += char((c >> shift) & 0xff);
            }
        }
        return out;
    };
    // The four cases are UTF-16 and UTF-32 in both byte orders. Each must give the same key and
    // value, and leave the scanner holding the UTF-8 text.
    for (auto [width, bigEndian] : { std::pair { 2, false }, { 2, true }, { 4, false }, { 4, true } }) {
        RefPtr<Dictionary> dictionary;
        auto scanner = scannerOver(widen(width, bigEndian));
        ASSERT_TRUE(scanner->scanJSONDictionary(&dictionary)) << width << bigEndian;
        EXPECT_EQ(*dictionary->objectForKey<String>("k"), "\xc3\xa9");
        EXPECT_EQ(scanner->data()->asStringView(), utf8); // scans the converted bytes
    }

    // Byte-order marks are not recognised: such documents fall into the
    // last row of the table and are scanned unchanged.
    for (std::string marked : { "\xef\xbb\xbf" + utf8, "\xff\xfe" + widen(2, false) }) {
        RefPtr<Error> error;
        auto scanner = scannerOver(marked);
        EXPECT_EQ(scanner->data()->length(), marked.size());
        EXPECT_FALSE(scanner->scanJSONDictionary(nullptr, &error));
        // The unconverted mark sits at location 0, so the object scan meets a byte other than '{'
        // and fails with -1.
        EXPECT_EQ(error->code(), -1);
    }

    // UTF-16 that does not decode leaves the scanner without data.
    auto broken = scannerOver(std::string("{\0\"\0\x00\xd8", 6));
    // A failed conversion is not reported as an error here; it shows only as a missing buffer.
    EXPECT_EQ(broken->data(), nullptr);
    EXPECT_TRUE(broken->isAtEnd());

    // Fewer than four bytes are used unchanged.
    RefPtr<Dictionary> dictionary;
    EXPECT_TRUE(scannerOver("{}")->scanJSONDictionary(&dictionary));
}
