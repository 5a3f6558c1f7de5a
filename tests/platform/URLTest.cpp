/*
 * Checks the URL type against expected parts: create splits absolute text into scheme, host, port,
 * path, query and fragment while keeping percent escapes as written. It returns null for relative
 * or malformed text. It resolves references against a base, and file URLs convert to and from
 * file-system paths.
 */
#include "platform/net/URL.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(URL, ParsesAbsoluteURLsKeepingEscapes)
{
    // Port -1 means the text has no port, and an empty view means the component is absent; the
    // user part before "@" never shows up in host.
    struct Case {
        std::string_view text, scheme, host;
        int port;
        std::string_view path, query, fragment;
    } cases[] = {
        { "HTTP://example.com:8080/a/b%20c;p?x=1&y=%2F#frag%21", "http", "example.com", 8080, "/a/b%20c;p", "x=1&y=%2F", "frag%21" },
        { "https://example.com", "https", "example.com", -1, "", "", "" },
        { "https://user@example.com/?", "https", "example.com", -1, "/", "", "" },
        { "http://[::1]:80/index.html", "http", "::1", 80, "/index.html", "", "" },
        { "mailto:someone@example.com", "mailto", "", -1, "someone@example.com", "", "" },
        { "file:///a%25b/c", "file", "", -1, "/a%25b/c", "", "" },
    };
    for (auto& test : cases) {
        auto url = URL::create(test.text);
        ASSERT_TRUE(url) << test.text;
        // string() must equal the input byte for byte, including the upper-case scheme that
        // scheme() reports lowercased.
        EXPECT_EQ(url->string(), test.text);
        EXPECT_EQ(url->scheme(), test.scheme) << test.text;
        EXPECT_EQ(url->host(), test.host) << test.text;
        EXPECT_EQ(url->port(), test.port) << test.text;
        EXPECT_EQ(url->path(), test.path) << test.text;
        EXPECT_EQ(url->query(), test.query) << test.text;
        EXPECT_EQ(url->fragment(), test.fragment) << test.text;
    }
}

TEST(URL, RefusesRelativeReferencesAndCharactersOutsideURLs)
{
    // Each entry either lacks a scheme, holds a byte the parser refuses (space, quote, angle
    // bracket, backslash, braces, pipe, caret, backtick, raw non-ASCII, control or DEL) or starts
    // with a space; none may be escaped or trimmed into a URL.
    for (std::string_view text : {
             "",
             "example.com/path",
             "/absolute/path",
             "http://example.com/a b",
             "http://example.com/\"",
             "http://example.com/<tag>",
             "http://example.com/a\\b",
             "http://example.com/{x}|^`",
             "http://example.com/caf\xC3\xA9",
             "http://example.com/\x01",
             "http://example.com/\x7F",
             " http://example.com/",
         })
        EXPECT_EQ(URL::create(text), nullptr) << text;
}

TEST(URL, ResolvesReferencesAgainstABase)
{
    // The base has a ";p" parameter and a query, so the rows show what each reference keeps: "g"
    // replaces "d;p", "?y" swaps only the query, "#s" keeps path and query.
    auto base = URL::create("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    struct Case {
        std::string_view reference, expected;
    } cases[] = {
        { "g", "http://a/b/c/g" },
        { "./g/", "http://a/b/c/g/" },
        { "../../g", "http://a/g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "//g:81/x%20y", "http://g:81/x%20y" },
        { "https://other/", "https://other/" },
    };
    for (auto& test : cases) {
        auto url = URL::create(test.reference, *base);
        ASSERT_TRUE(url) << test.reference;
        EXPECT_EQ(url->string(), test.expected);
    }
    EXPECT_EQ(URL::create("a b", *base), nullptr);
}

TEST(URL, FileURLsRoundTripPathsWithSpacesAndNonASCII)
{
    // The space, the non-ASCII letter and the delimiters "#" and "?" must all be escaped in
    // string() and restored by fileSystemPath().
    auto url = URL::fileURLWithPath("/tmp/a b/dé#?.wav");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "file");
    EXPECT_EQ(url->string(), "file:///tmp/a%20b/d%C3%A9%23%3F.wav");
    EXPECT_EQ(url->fileSystemPath(), "/tmp/a b/dé#?.wav");
    EXPECT_FALSE(URL::fileURLWithPath("relative/path"));
    EXPECT_EQ(URL::create("http://example.com/x")->fileSystemPath(), "");
}
