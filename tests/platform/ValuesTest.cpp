/*
 * Tests the base value types. It covers dictionary key order and replacement, array editing and
 * copies, shared null and boolean values, number text and integer conversion, descriptions and
 * deep equality, and arena values that keep their arena alive. It also covers UTF-8 validation,
 * prefixes and conversion, Unicode whitespace trimming, lenient leading-number and boolean
 * parsing, and error descriptions. Most tests walk a table of inputs and expected outputs and
 * append the input to failure messages so a failing row is identifiable.
 */
#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Error.h"
#include "platform/base/Null.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/base/UTF8.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;

TEST(MutableDictionary, KeepsKeyOrderReplacesInPlaceAndRemoves)
{
    auto dictionary = MutableDictionary::create();
    dictionary->setObject(Number::create(1), "b");
    dictionary->setObject(Number::create(2), "a");
    dictionary->setObject(String::create("x"), "c");
    dictionary->setObject(Number::create(3), "b"); // replaced, keeps first place
    dictionary->removeObjectForKey("a");
    dictionary->setObject(Number::create(4), "a"); // set again: goes last

    std::vector<std::string> keys;
    for (auto& entry : *dictionary)
        keys.emplace_back(entry.key->utf8());
    EXPECT_EQ(keys, (std::vector<std::string> { "b", "c", "a" }));
    EXPECT_EQ(dictionary->objectForKey<Number>("b")->doubleValue(), 3);
    EXPECT_EQ(dictionary->objectForKey<Number>("c"), nullptr); // wrong kind reads as absent
    EXPECT_EQ(dictionary->objectForKey("missing"), nullptr);
    // Entries print in insertion order, each as "key = value; " inside braces.
    EXPECT_EQ(dictionary->description(), "{b = 3; c = x; a = 4; }");
}

TEST(MutableArray, EditingOperationsAndCopies)
{
    auto array = MutableArray::create();
    array->addObject(Number::create(1));
    array->addObject(Number::create(3));
    // Tracing the edits: (1, 3) becomes (1, 2, 3), then ("zero", 1, 2, 3), then back to (1, 2, 3),
    // and replacing index 2 gives (1, 2, <null>).
    array->insertObject(Number::create(2), 1);
    array->insertObject(String::create("zero"), 0);
    array->removeObjectAtIndex(0);
    array->replaceObjectAtIndex(2, Null::null());
    EXPECT_EQ(array->description(), "(1, 2, <null>)");
    Ref<MutableArray> copy = array->mutableCopy();
    // Emptying the original leaves the copy's three items, so mutableCopy shares no storage the
    // original can change.
    array->removeAllObjects();
    EXPECT_EQ(array->count(), 0u);
    EXPECT_EQ(copy->count(), 3u);
    EXPECT_TRUE(is<MutableArray>(*copy));
}

TEST(Value, SharedValuesAndKinds)
{
    // Null::null() hands out one shared instance, compared by address.
    EXPECT_EQ(&Null::null(), &Null::null());
    EXPECT_TRUE(Number::boolean(true).isBoolean());
    // Booleans count as one-byte numbers, but a one-byte number is not a boolean, and create(1)
    // makes neither.
    EXPECT_TRUE(Number::boolean(false).isOneByte());
    EXPECT_FALSE(Number::create(1)->isOneByte());
    EXPECT_TRUE(Number::createOneByte(5)->isOneByte());
    EXPECT_FALSE(Number::createOneByte(5)->isBoolean());
    Ref<Value> string = String::create("text");
    EXPECT_TRUE(is<String>(*string));
    EXPECT_EQ(dynamicDowncast<Number>(string.ptr()), nullptr);
}

TEST(Number, TextAndConversions)
{
    // Integers print without a point, and very large or small magnitudes use exponent form with at
    // least two exponent digits ("1e-07") and no "+". As many as 17 significant digits appear only
    // when needed to round-trip (0.1 + 0.2), and negative zero prints as "0".
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 10, "10" },
        { -3, "-3" },
        { 0.5, "0.5" },
        { -0.0005, "-0.0005" },
        { 1e20, "1e20" },
        { 1e-7, "1e-07" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 123456789012345678.0, "1.2345678901234568e17" },
        { -0.0, "0" },
    };
    for (auto& c : cases)
        EXPECT_EQ(Number::create(c.value)->stringValue(), c.text) << c.value;
    // intValue truncates toward zero (-2.9 to -2), clamps out-of-range values to INT32_MAX and
    // maps NaN to 0.
    EXPECT_EQ(Number::create(1e300)->intValue(), INT32_MAX);
    EXPECT_EQ(Number::create(-2.9)->intValue(), -2);
    EXPECT_EQ(Number::create(std::nan(""))->intValue(), 0);
}

TEST(Value, DescriptionsAndEquality)
{
    // Data prints as hex in groups of four bytes; Date 0 prints as the epoch in UTC; a true
    // boolean prints as "1".
    EXPECT_EQ(Data::create("\x01\x02\x03\x04\xff", 5)->description(), "<01020304 ff>");
    EXPECT_EQ(Date::create(0)->description(), "1970-01-01 00:00:00 +0000");
    EXPECT_EQ(Number::boolean(true).description(), "1");

    auto a = MutableDictionary::create();
    a->setObject(Array::create({ Number::create(1), String::create("x") }), "k");
    a->setObject(Null::null(), "n");
    auto b = MutableDictionary::create();
    b->setObject(Null::null(), "n");
    b->setObject(Array::create({ Number::create(1), String::create("x") }), "k");
    EXPECT_TRUE(a->isEqual(*b)); // key order does not matter for equality
    // Only one nested string differs, so isEqual compares arrays element by element rather than by
    // identity.
    b->setObject(Array::create({ Number::create(1), String::create("y") }), "k");
    EXPECT_FALSE(a->isEqual(*b));
}

TEST(ValueArena, PartsKeepTheWholeArenaAlive)
{
    RefPtr<Value> kept;
    {
        // The arena starts with 16 bytes, so the 1000-byte string forces it to reserve more.
        Ref<ValueArena> arena = ValueArena::create(16);
        auto* key = String::createInArena(arena, "key", 3);
        // Arena values come back as raw pointers; the only reference that outlives the block is
        // kept below, and it alone must keep the whole arena readable.
        Value* items[] = { Number::createInArena(arena, 1.5), String::createInArena(arena, std::string(1000, 'x').data(), 1000) };
        auto* array = Array::createInArena(arena, items, 2);
        DictionaryEntry entries[] = { { key, array } };
        RefPtr<Dictionary> dictionary = Dictionary::createInArena(arena, entries, 1);
        EXPECT_GT(arena->reservedBytes(), 1000u); // grew past its first block
        // Takes the 1000-byte string at index 1 of the array stored under "key".
        kept = &dictionary->objectForKey<Array>("key")->objectAtIndex(1);
    }
    // The arena and the dictionary handle are gone; the string is still
    // readable (AddressSanitizer checks this).
    ASSERT_TRUE(kept);
    EXPECT_EQ(downcast<String>(*kept).length(), 1000u);
    EXPECT_EQ(downcast<String>(*kept).utf8()[999], 'x');
}

TEST(UTF8, ValidationTable)
{
    // Rejected rows cover truncated sequences, overlong forms, surrogates, code points above
    // U+10FFFF, Latin-1 text and a lone continuation byte.
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        { "plain ascii text that is longer than sixteen bytes", true },
        { "caf\xc3\xa9", true },
        { "\xf0\x9f\x98\x80", true },
        { "\xc3", false }, // truncated
        { "\xc0\xaf", false }, // overlong
        { "\xe0\x80\xaf", false }, // overlong
        { "\xed\xa0\x80", false }, // surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xe9t\xe9", false }, // Latin-1
        { "\x80", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(isValidUTF8(c.bytes, std::strlen(c.bytes)), c.valid) << c.bytes;
}

TEST(StringUtilities, TrimsUnicodeWhitespaceAndLineEnds)
{
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Only the ends are trimmed: ASCII white space, Unicode spaces and line separators go, while
    // inner spaces, zero-width characters and invalid bytes stay and stop the trimming.
    const Case cases[] = {
        { " \t\r\n http://a.example/ \v\f", "http://a.example/" },
        { "\xC2\xA0notice\xE2\x80\xA8", "notice" }, // U+00A0 and U+2028
        { "\xE3\x80\x80\xE2\x80\x89x y\xE2\x80\xA9\xC2\x85", "x y" }, // U+3000, U+2009 / U+2029, U+0085
        { "\xE1\x9A\x80\xE2\x80\xAF\xE2\x81\x9Fz", "z" }, // U+1680, U+202F, U+205F
        { "\xE2\x80\x8Bz\xE2\x80\x8B", "\xE2\x80\x8Bz\xE2\x80\x8B" }, // U+200B (zero width) is not white space
        { "\xC3\xA9 ", "\xC3\xA9" },
        { "\xA0x\xE2\x80", "\xA0x\xE2\x80" }, // stray bytes are kept
        { " \xC2\xA0 ", "" },
        { "", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ(platform::trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
}

TEST(StringUtilities, ReadsLeadingNumbers)
{
    struct Case {
        std::string_view text;
        double decimal;
        int64_t integer;
        bool boolean;
    };
    // The decimal reader skips Unicode white space, takes sign, digits, fraction and exponent up
    // to the first byte that does not fit ("2e+" gives 2), overflows to plus or minus HUGE_VAL and
    // underflows to 0. The integer reader stops at the point ("2E-1" gives 2) and saturates at
    // INT64_MIN or INT64_MAX. The boolean is true when, after white space, sign and leading zeros,
    // the next byte is y, Y, t, T or 1-9, so "007" is true and "00.5" false.
    Case cases[] = {
        { "2.5", 2.5, 2, true },
        { "12px", 12, 12, true },
        { " \t\n-3.5e2x", -350, -3, true },
        { "\u00a0\u3000 7", 7, 7, true },
        { "+.5", 0.5, 0, false },
        { "5.", 5, 5, true },
        { "1,5", 1, 1, true },
        { "2e", 2, 2, true },
        { "2e+", 2, 2, true },
        { "2E-1", 0.2, 2, true },
        { "1e400", HUGE_VAL, 1, true },
        { "-1e400", -HUGE_VAL, -1, true },
        { "1e-400", 0, 1, true },
        { "-0", -0.0, 0, false },
        { "007", 7, 7, true },
        { "00.5", 0.5, 0, false },
        { "99999999999999999999", 1e20, INT64_MAX, true },
        { "-99999999999999999999", -1e20, INT64_MIN, true },
        { "-9223372036854775808", -9223372036854775808.0, INT64_MIN, true },
        { "yes", 0, 0, true },
        { "Yes", 0, 0, true },
        { "true", 0, 0, true },
        { "T", 0, 0, true },
        { "-y", 0, 0, true },
        { "no", 0, 0, false },
        { "false", 0, 0, false },
        { "on", 0, 0, false },
        { "- 4", 0, 0, false },
        { ".", 0, 0, false },
        { ".e3", 0, 0, false },
        { "nan", 0, 0, false },
        { "inf", 0, 0, false },
        { "0x1A", 0, 0, false },
        { "", 0, 0, false },
        { "   ", 0, 0, false },
    };
    for (auto& c : cases) {
        EXPECT_EQ(platform::leadingDecimalNumberValue(c.text), c.decimal) << c.text;
        // EXPECT_EQ treats -0.0 as equal to 0.0, so the sign is checked separately to catch "-0"
        // and the negative overflow rows.
        EXPECT_EQ(std::signbit(platform::leadingDecimalNumberValue(c.text)), std::signbit(c.decimal)) << c.text;
        EXPECT_EQ(platform::leadingIntegerValue(c.text), c.integer) << c.text;
        EXPECT_EQ(platform::leadingBooleanValue(c.text), c.boolean) << c.text;
    }
}

TEST(UTF8, PrefixesEndOnCharacterBoundaries)
{
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string prefix;
    };
    // The prefix is the longest within maxBytes that splits no multi-byte sequence: with two
    // 3-byte characters, 4 or 5 bytes keep only the first.
    const Case cases[] = {
        { "abc", 5, "abc" },
        { "abc", 2, "ab" },
        { "a\xC3\xA9", 2, "a" }, // é would be split
        { "a\xC3\xA9", 3, "a\xC3\xA9" },
        { "\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC" }, // two euro signs
        { "\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC" },
        { "x\xF0\x9F\x98\x80", 4, "x" },
        { "\x80\x80\x80\x80z", 2, "\x80\x80" }, // stray continuation bytes are cut anywhere
        { "", 0, "" },
    };
    for (auto& c : cases)
        EXPECT_EQ(platform::prefixOfUTF8(c.text, c.maxBytes), c.prefix) << c.text << " " << c.maxBytes;
}

TEST(UTF8, ConversionFromUTF16AndUTF32)
{
    // "é😀" in each encoding
    EXPECT_EQ(convertToUTF8("\xe9\x00\x3d\xd8\x00\xde", 6, UnicodeEncoding::UTF16LittleEndian), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(convertToUTF8("\x00\xe9\xd8\x3d\xde\x00", 6, UnicodeEncoding::UTF16BigEndian), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(convertToUTF8("\x00\xf6\x01\x00", 4, UnicodeEncoding::UTF32LittleEndian), "\xf0\x9f\x98\x80");
    EXPECT_EQ(convertToUTF8("\x00\x01\xf6\x00", 4, UnicodeEncoding::UTF32BigEndian), "\xf0\x9f\x98\x80");
    EXPECT_EQ(convertToUTF8("\x3d\xd8", 2, UnicodeEncoding::UTF16LittleEndian), std::nullopt); // lone surrogate
    EXPECT_EQ(convertToUTF8("a\x00b", 3, UnicodeEncoding::UTF16LittleEndian), std::nullopt); // odd length
    EXPECT_EQ(convertToUTF8("\x00\x00\x11\x00", 4, UnicodeEncoding::UTF32LittleEndian), std::nullopt); // out of range
}

TEST(Error, DescriptionFromUserInfoOrGeneric)
{
    auto described = Error::create("SomeDomain", -3, "Something failed.");
    EXPECT_EQ(described->localizedDescription(), "Something failed.");
    EXPECT_EQ(described->domain(), "SomeDomain");
    EXPECT_EQ(described->code(), -3);
    auto bare = Error::create("OtherDomain", -1);
    EXPECT_EQ(bare->userInfo(), nullptr);
    // Without a description the text is built from domain and code, and userInfo stays null.
    EXPECT_EQ(bare->localizedDescription(), "The operation couldn't be completed. (OtherDomain error -1.)");
}
