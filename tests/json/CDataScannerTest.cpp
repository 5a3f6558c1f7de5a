/*
 * Exercises the byte-level scanner that the JSON code builds on: a location into a byte buffer,
 * single-character reads, literal and character-set runs, number runs and the rest of the buffer
 * as text. Each test builds its own scanner, so no location or buffer state carries between tests.
 * Characters are single bytes widened to 16-bit codes without sign, so matching never decodes
 * UTF-8.
 */
#include "json/CDataScanner.h"

#include <cmath>
#include <gtest/gtest.h>

using platform::Data;
using platform::Number;
using platform::Ref;
using platform::RefPtr;
using platform::String;

using namespace zapri::json;
using platform::CharacterSet;

namespace {
Ref<CDataScanner> scannerOver(std::string_view bytes)
{
    return CDataScanner::scannerWithData(Data::create(bytes));
}
} // namespace

TEST(CDataScanner, SetDataKeepsPositionOnlyForTheSameBuffer)
{
    Ref<Data> data = Data::create("abcdef");
    auto scanner = CDataScanner::scannerWithData(data);
    scanner->setScanLocation(3);
    // Passing the very same Data object keeps location 3. A different object with equal bytes
    // resets the location to 0, so buffers are compared by identity, not by contents.
    scanner->setData(data);
    EXPECT_EQ(scanner->scanLocation(), 3u);
    scanner->setData(Data::create("abcdef"));
    EXPECT_EQ(scanner->scanLocation(), 0u);
    // A null buffer is accepted and leaves the scanner at its end with no data.
    scanner->setData(nullptr);
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->data(), nullptr);
}

TEST(CDataScanner, CharactersAndTheEnd)
{
    // With no data every read behaves like a read at the end: characters come back as 0 and every
    // match fails.
    auto empty = CDataScanner::scannerWithData(nullptr);
    EXPECT_TRUE(empty->isAtEnd());
    EXPECT_EQ(empty->currentCharacter(), 0);
    EXPECT_EQ(empty->scanCharacter(), 0);
    EXPECT_FALSE(empty->scanCharacter(u'a'));

    auto scanner = scannerOver("a\xe9");
    EXPECT_EQ(scanner->currentCharacter(), u'a');
    EXPECT_FALSE(scanner->scanCharacter(u'b'));
    EXPECT_TRUE(scanner->scanCharacter(u'a'));
    EXPECT_FALSE(scanner->scanCharacter(char16_t(0x1e9))); // above 255: never matches
    EXPECT_EQ(scanner->scanCharacter(), 0xe9); // widened without sign
    EXPECT_TRUE(scanner->isAtEnd());
    // Reading past the end returns 0 and does not move the location beyond the buffer length of 2.
    EXPECT_EQ(scanner->scanCharacter(), 0);
    EXPECT_EQ(scanner->scanLocation(), 2u);
}

TEST(CDataScanner, SkipWhitespaceStopsAtNonBreakingSpace)
{
    // Six ASCII whitespace bytes come first, so the skip stops at index 6 on the 0xA0 byte, which
    // does not count as whitespace.
    auto scanner = scannerOver(" \t\n\v\f\r\xa0x");
    scanner->skipWhitespace();
    EXPECT_EQ(scanner->scanLocation(), 6u);
    EXPECT_EQ(scanner->currentCharacter(), 0xa0);
    auto blank = scannerOver("  ");
    blank->skipWhitespace();
    EXPECT_TRUE(blank->isAtEnd());
}

TEST(CDataScanner, LiteralStrings)
{
    auto scanner = scannerOver("true false");
    RefPtr<String> out;
    EXPECT_FALSE(scanner->scanUTF8String("truex", &out));
    EXPECT_EQ(out, nullptr); // output written only on success
    // An empty literal matches without moving, which is why "true" still matches from location 0
    // next.
    EXPECT_TRUE(scanner->scanUTF8String("", &out));
    EXPECT_TRUE(scanner->scanUTF8String("true", &out));
    EXPECT_EQ(*out, "true");
    EXPECT_EQ(scanner->scanLocation(), 4u);

    Ref<String> needle = String::create(" fa");
    EXPECT_TRUE(scanner->scanString(needle, &out));
    EXPECT_EQ(out.get(), needle.ptr()); // the given object itself
    // Only "lse" remains after location 7, which is shorter than the four-byte literal, so the
    // match fails and the location stays.
    EXPECT_FALSE(scanner->scanString(String::create("lsey")));
    EXPECT_EQ(scanner->scanLocation(), 7u);
}

TEST(CDataScanner, RunsFromAndUpToSets)
{
    auto digits = CharacterSet::characterSetWithCharactersInString("0123456789");
    auto scanner = scannerOver("123abc");
    RefPtr<String> out;
    // The first byte is already a digit, so the run before a digit is empty, and an empty run
    // counts as failure.
    EXPECT_FALSE(scanner->scanUpToCharactersFromSet(digits, &out));
    EXPECT_TRUE(scanner->scanCharactersFromSet(digits, &out));
    EXPECT_EQ(*out, "123");
    EXPECT_FALSE(scanner->scanCharactersFromSet(digits, &out));
    EXPECT_TRUE(scanner->scanUpToCharactersFromSet(digits, &out));
    EXPECT_EQ(*out, "abc");
    EXPECT_TRUE(scanner->isAtEnd());

    // Bytes are matched as the characters with their codes, not as UTF-8.
    auto accented = CharacterSet::characterSetWithCharactersInString("\xc3\xa9"); // U+00E9
    // Each 0xE9 byte matches the set's U+00E9 code, so two bytes are taken and 'z' ends the run.
    auto latin1 = scannerOver("\xe9\xe9z");
    EXPECT_TRUE(latin1->scanCharactersFromSet(accented, &out));
    EXPECT_EQ(out, nullptr); // consumed, but not valid UTF-8: no text
    EXPECT_EQ(latin1->scanLocation(), 2u);
}

TEST(CDataScanner, ScanUpToString)
{
    RefPtr<String> out;
    auto scanner = scannerOver("key=value;rest");
    EXPECT_TRUE(scanner->scanUpToString(String::create(";"), &out));
    EXPECT_EQ(*out, "key=value");
    EXPECT_EQ(scanner->currentCharacter(), u';'); // the occurrence is not consumed
    EXPECT_TRUE(scanner->scanUpToString(String::create(";r"), &out));
    EXPECT_EQ(*out, ""); // occurrence at the position: empty text, no move
    EXPECT_EQ(scanner->scanLocation(), 9u);
    EXPECT_TRUE(scanner->scanUpToString(String::empty(), &out));
    EXPECT_EQ(*out, "");
    EXPECT_FALSE(scanner->scanUpToString(String::create("missing"), &out));
    EXPECT_EQ(scanner->scanLocation(), 9u);

    // The five-byte view keeps the zero byte at index 2. The test expects the search not to reach
    // "cd" beyond that byte, so it fails and stays at 0.
    auto afterZero = scannerOver(std::string_view("ab\0cd", 5));
    EXPECT_FALSE(afterZero->scanUpToString(String::create("cd"), &out));
    EXPECT_EQ(afterZero->scanLocation(), 0u);
}

TEST(CDataScanner, NumbersTable)
{
    // consumed is the length of the run of number characters, which can be longer than the prefix
    // that actually parses.
    struct Case {
        const char* input;
        bool found;
        double value;
        uint32_t consumed;
    } cases[] = {
        { "12.5e3,", true, 12500.0, 6 },
        { "1e+5", true, 1.0, 2 },
        { "--", true, 0.0, 2 },
        { "1-2", true, 1.0, 3 },
        { "10", true, 10.0, 2 },
        { "-0.5e-3]", true, -0.0005, 7 },
        { ".5", true, 0.5, 2 },
        { "1.2.3", true, 1.2, 5 },
        { "1e999", true, HUGE_VAL, 5 },
        { "-1e999", true, -HUGE_VAL, 6 },
        { "1e-999", true, 0.0, 6 },
        { "x", false, 0, 0 },
        { "+1", false, 0, 0 },
    };
    // With the default set, "1e+5" stops at '+' after two bytes and parses "1e" as 1, "1.2.3"
    // takes five bytes but parses 1.2, and "--" is consumed yet parses to 0. "+1" and "x" begin
    // outside the set, so nothing is found.
    for (auto& c : cases) {
        auto scanner = scannerOver(c.input);
        RefPtr<Number> number;
        EXPECT_EQ(scanner->scanNumber(&number), c.found) << c.input;
        EXPECT_EQ(scanner->scanLocation(), c.consumed) << c.input;
        if (c.found) {
            ASSERT_TRUE(number) << c.input;
            // Exact equality holds even for the overflow rows, because out-of-range exponents give
            // HUGE_VAL or 0 instead of a failure.
            EXPECT_EQ(number->doubleValue(), c.value) << c.input;
            EXPECT_FALSE(number->isOneByte());
        }
    }
}

TEST(CDataScanner, DoubleCharactersCanBeReplaced)
{
    auto scanner = scannerOver("1+2");
    // Adding '+' lets the run cover all of "1+2", but parsing stops at '+', so the value is 1
    // while the scanner reaches the end.
    scanner->setDoubleCharacters(CharacterSet::characterSetWithCharactersInString("0123456789+"));
    RefPtr<Number> number;
    EXPECT_TRUE(scanner->scanNumber(&number));
    EXPECT_EQ(number->doubleValue(), 1.0);
    EXPECT_TRUE(scanner->isAtEnd());

    // With letters among them, words are consumed but are not numbers.
    struct Case {
        const char* input;
        double value;
    } cases[] = {
        { "nan", 0.0 },
        { "NaN", 0.0 },
        { "inf", 0.0 },
        { "-inf", 0.0 },
        { "infinity", 0.0 },
        { "-nan", 0.0 },
        { ".inf", 0.0 },
        { "1nan", 1.0 },
        { "-.5inf", -0.5 },
    };
    // With letters in the set, spellings such as "nan" and "inf" are consumed in full but parse as
    // no number, giving +0 even after a minus. A numeric prefix such as "1" or "-.5" still
    // supplies the value.
    auto letters = CharacterSet::characterSetWithCharactersInString("0123456789eE-.nNaAiIfFtTyY");
    for (auto& c : cases) {
        auto words = scannerOver(c.input);
        words->setDoubleCharacters(letters);
        ASSERT_TRUE(words->scanNumber(&number)) << c.input;
        EXPECT_TRUE(words->isAtEnd()) << c.input;
        EXPECT_EQ(number->doubleValue(), c.value) << c.input;
        // The sign bits are compared on their own because == treats -0 and +0 as equal.
        EXPECT_EQ(std::signbit(number->doubleValue()), std::signbit(c.value)) << c.input;
    }
}

TEST(CDataScanner, RemainingString)
{
    auto scanner = scannerOver("ab\xc3\xa9");
    scanner->setScanLocation(1);
    EXPECT_EQ(*scanner->remainingString(), "b\xc3\xa9");
    EXPECT_EQ(scanner->scanLocation(), 1u);
    scanner->setScanLocation(3); // inside the two-byte character
    // Location 3 falls just after the lead byte 0xC3, so the remaining bytes are not valid UTF-8
    // and no string comes back.
    EXPECT_EQ(scanner->remainingString(), nullptr);
    scanner->setScanLocation(100); // past the end: taken as the end
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(*scanner->remainingString(), "");
}
