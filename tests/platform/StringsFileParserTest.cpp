/*
 * Feeds old-style property list text and raw file bytes to the parser, and compares the parsed
 * value's description, or null, with the expected result. Case tables cover pairs and nested
 * values, escapes inside quoted strings, malformed input, nesting depth, and the text encodings a
 * file may arrive in. describe turns a failed parse into "null", so one string comparison covers
 * both outcomes. utf16 builds byte input that starts with a byte order mark.
 */
#include "platform/system/StringsFileParser.h"

#include "platform/base/Dictionary.h"
#include "platform/system/PropertyList.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

std::string describe(std::string_view text)
{
    auto value = parseOldStylePropertyList(text);
    // A null result becomes "null", so each case compares strings only.
    return value ? value->description() : "null";
}

std::string utf16(std::u16string_view text, bool bigEndian)
{
    // The mark comes first: FE FF for big-endian, FF FE for little-endian.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        // Each code unit becomes two bytes: the unit 0x0061 gives 00 61 big-endian and 61 00
        // little-endian. A character above 0xFFFF already arrives as two surrogate units.
        char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

} // namespace

TEST(StringsFileParser, ReadsPairsAndValues)
{
    // A quoted string alone before a semicolon becomes a key with itself as value, and a repeated
    // key keeps its last value. A trailing comma in an array is allowed and whitespace inside data
    // is skipped. A top-level array, data or string comes back as that value, and empty or
    // comment-only text gives an empty dictionary.
    struct Case {
        std::string_view text, expected;
    } cases[] = {
        { "\"a\" = \"b\";\n\"c\" = \"d\";\n", "{a = b; c = d; }" },
        { "/* comment */ key = value; // the rest of the line\n\"alone\";", "{key = value; alone = alone; }" },
        { "word = a/b:c.d-e_$+9;", "{word = a/b:c.d-e_$+9; }" },
        { "a = 1; b = 2; a = 3;", "{a = 3; b = 2; }" },
        { "{ list = (1, \"two\", ); empty = (); data = <0fbd 7777\n00>; nested = { x = y; }; }",
            "{list = (1, two); empty = (); data = <0fbd7777 00>; nested = {x = y; }; }" },
        { "( a, (b, c) ) /* after */", "(a, (b, c))" },
        { "<0fbd>", "<0fbd>" },
        { "\"just a string\"", "just a string" },
        { "", "{}" },
        { " // nothing but a comment\n", "{}" },
    };
    for (auto& test : cases)
        EXPECT_EQ(describe(test.text), test.expected) << test.text;
}

TEST(StringsFileParser, DecodesEscapesInQuotedStrings)
{
    struct Case {
        std::string_view escaped, expected;
    } cases[] = {
        { R"(\n\t\r\"\\\a\b\f\v)", "\n\t\r\"\\\a\b\f\v" },
        { R"(\101\60\0end)", std::string_view("A0\0end", 6) },
        { R"(\U00e9\u20AC)", "\xC3\xA9\xE2\x82\xAC" },
        { R"(\UD83D\UDE00)", "\xF0\x9F\x98\x80" },
        { R"(\UD83Dx)", "\xEF\xBF\xBDx" },
        { R"(\UDE00\UD83D)", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { R"(\UD83D\U0041)", "\xEF\xBF\xBD"
                             "A" },
        { R"(\q\')", "q'" },
        { "raw \xC3\xA9\nline", "raw \xC3\xA9\nline" },
    };
    for (auto& test : cases) {
        // Each escaped text is wrapped as the value of key k, so only the string decoding differs
        // between cases.
        auto value = parseOldStylePropertyList("\"k\" = \"" + std::string(test.escaped) + "\";");
        ASSERT_TRUE(value) << test.escaped;
        auto* string = downcast<Dictionary>(*value).objectForKey<String>("k");
        ASSERT_TRUE(string);
        EXPECT_EQ(string->utf8(), test.expected) << test.escaped;
    }
}

TEST(StringsFileParser, RefusesMalformedText)
{
    // These are refused: a missing semicolon, value or key; unbalanced or extra brackets; an array
    // used as a key; missing or doubled commas; data with an odd number of hex digits or a non-hex
    // digit; unterminated strings, data or comments; and a \U with fewer than four hex digits or
    // bad ones, even in the second half of a pair.
    for (std::string_view text : {
             "\"a\" = \"b\"",
             "a = ;",
             "= b;",
             "a b;",
             "{ a = b; ",
             "{ a = b }",
             "{ a = b; } extra",
             "{ (a) = b; }",
             "a = b; }",
             "( a b )",
             "(a,,b)",
             "(a",
             "a = <0fb>;",
             "a = <0g>;",
             "a = <00",
             "\"unterminated",
             "a = \"b\\",
             "a = b; /* open",
             "a = \"\\U12\";",
             "a = \"\\UZZZZ\";",
             "a = \"\\UD800\\Uzzzz\";",
         })
        EXPECT_EQ(parseOldStylePropertyList(text), nullptr) << text;

    auto nested = [](int depth, std::string_view open, std::string_view close, std::string_view inner) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // 512 nested arrays parse and 513 do not, and 100000 nested dictionaries must be refused as
    // well.
    EXPECT_NE(parseOldStylePropertyList(nested(512, "(", ")", "")), nullptr);
    EXPECT_EQ(parseOldStylePropertyList(nested(513, "(", ")", "")), nullptr);
    EXPECT_EQ(parseOldStylePropertyList(nested(100000, "{a=", ";}", "b")), nullptr);
}

TEST(StringsFileParser, ReadsFilesInEveryTextEncoding)
{
    // The last character lies above 0xFFFF, so its UTF-16 form is a surrogate pair.
    std::u16string text = u"\"greeting\" = \"caf\u00e9 \U0001F600\";\n";
    std::string utf8 = "\"greeting\" = \"caf\xC3\xA9 \xF0\x9F\x98\x80\";\n";
    // An empty expectation means refusal: an odd byte count in UTF-16, a lone surrogate, or bytes
    // that are not valid UTF-8. UTF-8 with or without a leading mark decodes to the same text,
    // with the mark dropped.
    struct Case {
        std::string bytes;
        std::optional<std::string> expected;
    } cases[] = {
        { utf16(text, false), utf8 },
        { utf16(text, true), utf8 },
        { "\xEF\xBB\xBF" + utf8, utf8 },
        { utf8, utf8 },
        { utf16(text, false) + "x", std::nullopt }, // an odd length
        { utf16(u"a = \xD800;", true), std::nullopt },
        { "a = caf\xE9;", std::nullopt }, // Latin-1, not UTF-8
    };
    for (auto& test : cases) {
        EXPECT_EQ(decodeTextFile(test.bytes), test.expected);
        auto value = propertyListFromData(test.bytes);
        // propertyListFromData must fail exactly where decodeTextFile does, and otherwise give the
        // one-pair dictionary.
        EXPECT_EQ(value ? value->description() : "null", test.expected ? "{greeting = caf\xC3\xA9 \xF0\x9F\x98\x80; }" : "null");
    }
}
