/*
 * Tests the three percent-escaping functions: escaping for URLs, escaping for a query component,
 * and removing escapes. Cases are tables of input and expected output; the last test round-trips
 * every ASCII character through escaping and unescaping.
 */
#include "platform/net/PercentEscaping.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PercentEscaping, EscapesWhatURLsExclude)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        TextEncoding encoding;
        std::optional<std::string> expected;
    } cases[] = {
        { "azAZ09!$&'()*+,-./:;=?@_~", TextEncoding::ASCII, "azAZ09!$&'()*+,-./:;=?@_~" },
        { "a b\"#%<>[\\]^`{|}", TextEncoding::ASCII, "a%20b%22%23%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D" },
        { "\0\x01\t\x1F\x7F"sv, TextEncoding::ASCII, "%00%01%09%1F%7F" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", TextEncoding::UTF8, "caf%C3%A9%20%F0%9F%98%80" },
        { "caf\xC3\xA9", TextEncoding::ASCII, std::nullopt },
        { "\xC3", TextEncoding::UTF8, std::nullopt },
        { "\xED\xA0\x80", TextEncoding::UTF8, std::nullopt }, // a surrogate
        { "", TextEncoding::UTF8, "" },
    };
    for (auto& test : cases)
        EXPECT_EQ(addingPercentEscapes(test.text, test.encoding), test.expected) << test.text;
}

// Unlike addingPercentEscapes, this also escapes & = + ; and never fails: any byte gets escaped on
// its own.
TEST(PercentEscaping, QueryComponentsEscapeTheirDelimitersAndAnyByte)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text, expected;
    } cases[] = {
        { "caf\xC3\xA9 & cr\xC3\xA8me=1", "caf%C3%A9%20%26%20cr%C3%A8me%3D1" },
        { "x&s=other", "x%26s%3Dother" },
        { "a+b;c", "a%2Bb%3Bc" },
        { "azAZ09!$'()*,-./:?@_~", "azAZ09!$'()*,-./:?@_~" },
        { "#[]%", "%23%5B%5D%25" },
        { "\xFF\xC3 ok"sv, "%FF%C3%20ok" }, // not UTF-8: every byte arrives as it was
        { "", "" },
    };
    for (auto& test : cases)
        EXPECT_EQ(addingPercentEscapesForQueryComponent(test.text), test.expected) << test.text;
}

TEST(PercentEscaping, RemovesValidEscapesAndKeepsTheRest)
{
    struct Case {
        std::string_view text, expected;
    } cases[] = {
        { "a%20b", "a b" },
        { "%41%4a%4A%e9", "AJJ\xE9" },
        { "100%", "100%" },
        { "%4", "%4" },
        { "%zz%4g", "%zz%4g" },
        { "%%41", "%A" },
        { "%2541", "%41" }, // decoded once only
    };
    for (auto& test : cases)
        EXPECT_EQ(removingPercentEscapes(test.text), test.expected) << test.text;

    std::string everyASCIICharacter;
    for (int c = 0; c < 0x80; ++c)
        everyASCIICharacter += char(c);
    auto escaped = addingPercentEscapes(everyASCIICharacter, TextEncoding::ASCII);
    ASSERT_TRUE(escaped);
    // Escaping all 128 ASCII characters and removing the escapes must give back exactly the same
    // string.
    EXPECT_EQ(removingPercentEscapes(*escaped), everyASCIICharacter);
}
