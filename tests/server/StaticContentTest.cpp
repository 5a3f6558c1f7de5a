// Icons, ad images, strings files, pixels and pages.
#include "tests/support/ServerTestSupport.h"

#include "platform/system/StringsFileParser.h"

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

using namespace zapri::server;
using namespace zapri::server::testing;

namespace {

// Empty fixture; these tests use only what ServerTest and its support header provide, such as
// client, url and the decode helpers.
class StaticContent : public ServerTest { };

} // namespace

// For each path the reply must be 200 with image/png, decode as an image, have the listed size and
// have a corner that is fully transparent exactly when transparentCorner says so.
TEST_F(StaticContent, ImagesAreDrawnPNGsOfTheirSize)
{
    // One expected image: transparentCorner true requires cornerAlpha to be 0, and false requires
    // it to be nonzero.
    struct Case {
        const char* path;
        int width;
        int height;
        bool transparentCorner;
    };
    // The last path asks for an ad icon under a directory whose name holds a percent-encoded
    // space, so an ad directory name outside the listed ones still serves a 40 by 40 icon.
    const std::vector<Case> cases {
        { "/static/iphone/img/url.png", 40, 40, true },
        { "/static/iphone/img/call.png", 40, 40, true },
        { "/static/iphone/img/app.png", 40, 40, true },
        { "/static/iphone/img/itunes.png", 40, 40, true },
        { "/static/iphone/img/canvas.png", 40, 40, true },
        { "/static/iphone/img/contact.png", 40, 40, true },
        { "/static/iphone/img/search.png", 40, 40, true },
        { "/static/iphone/img/video.png", 40, 40, true },
        { "/static/iphone/img/arrow.png", 40, 40, true },
        { "/static/iphone/browser/back.png", 30, 30, true },
        { "/static/iphone/browser/back_disable.png", 30, 30, true },
        { "/static/iphone/browser/forward.png", 30, 30, true },
        { "/static/iphone/browser/forward_disable.png", 30, 30, true },
        { "/static/iphone/ads/text/icon.png", 40, 40, true },
        { "/static/iphone/ads/banner/banner.png", 320, 48, false },
        { "/static/iphone/ads/contact/picture.png", 64, 64, false },
        { "/static/iphone/ads/any%20name/icon.png", 40, 40, true },
    };
    for (const auto& expected : cases) {
        // Labels every failure inside this iteration with the path being checked.
        SCOPED_TRACE(expected.path);
        auto reply = client.get(url(expected.path));
        // ASSERT returns from the whole test, so a non-200 reply leaves the remaining cases
        // unchecked.
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "image/png");
        auto image = decodeImage(reply.body);
        // Needed before the dereferences below; a body that does not decode ends the test here.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, expected.width);
        EXPECT_EQ(image->height, expected.height);
        // Compares two booleans: for the banner (320 by 48) and the contact picture, a corner
        // alpha of 0 fails.
        EXPECT_EQ(image->cornerAlpha == 0, expected.transparentCorner);
    }
}

// The seven action glyphs must all be byte-distinct, and the two pairs below pin which images are
// shared and which are not.
TEST_F(StaticContent, GlyphsDifferByAction)
{
    std::vector<std::string> seen;
    for (const char* name : { "url", "call", "app", "canvas", "contact", "search", "arrow" }) {
        std::string png = client.get(url(std::string("/static/iphone/img/") + name + ".png")).body;
        // A glyph that equals any earlier one makes the count 1 and names the repeated action;
        // seven names give 21 pairwise checks.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), png), 0) << name;
        seen.push_back(png);
    }
    // app and itunes are served as the same bytes, which is why itunes is left out of the
    // distinctness loop above.
    EXPECT_EQ(client.get(url("/static/iphone/img/app.png")).body, client.get(url("/static/iphone/img/itunes.png")).body);
    // The disabled back button must be drawn differently from the enabled one.
    EXPECT_NE(client.get(url("/static/iphone/browser/back.png")).body, client.get(url("/static/iphone/browser/back_disable.png")).body);
}

// Every path below must be 404: wrong case, wrong extension, empty stem, extra or empty directory
// levels, near-miss names, glyph names under the wrong directory, the English strings file, an
// unlisted language and an unknown date directory.
TEST_F(StaticContent, UnknownNamesAreNotFound)
{
    for (const char* path : {
             "/static/iphone/img/nope.png",
             "/static/iphone/img/URL.png",
             "/static/iphone/img/url.gif",
             "/static/iphone/img/.png",
             "/static/iphone/img/sub/url.png",
             "/static/iphone/browser/back_disabled.png",
             "/static/iphone/browser/url.png",
             "/static/iphone/ads/text/poster.png",
             "/static/iphone/ads/text/icon.jpg",
             "/static/iphone/ads/text/deeper/icon.png",
             "/static/iphone/ads//icon.png",
             "/static/iphone/i18n/20090617/xx.strings",
             "/static/iphone/i18n/20090617/en.strings",
             "/static/iphone/i18n/20090617/fr.txt",
             "/static/iphone/i18n/20090101/fr.strings",
             "/landing/.html",
             "/nothing/here",
             "/",
         }) {
        auto reply = client.get(url(path));
        EXPECT_EQ(reply.status, 404) << path;
    }
    // A path that exists but is asked for with the wrong method gets 405, not 404.
    EXPECT_EQ(client.request("POST", url("/ad_source.php"), nullptr).status, 405);
}

// Only GET is accepted, except on /jsonp/click, which accepts only POST; query strings do not
// change the outcome.
TEST_F(StaticContent, MethodsOtherThanGETAreNotAllowed)
{
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    for (const auto& expected : std::vector<Case> {
             { "GET", "/pixel/cpm", 200 },
             { "HEAD", "/pixel/cpm", 405 },
             { "HEAD", "/ad_source.php?s=x", 405 },
             { "HEAD", "/jsonp/click?ad=text", 405 },
             { "POST", "/jsonp/click?ad=text", 200 },
             { "POST", "/ad_source.php", 405 },
             { "PUT", "/jsonp/click?ad=text", 405 },
             { "DELETE", "/landing/text.html", 405 },
             { "OPTIONS", "/static/iphone/canvas.html", 405 },
         }) {
        SCOPED_TRACE(std::string(expected.method) + " " + expected.path);
        auto reply = client.request(expected.method, url(expected.path));
        // failed() reports a transport failure rather than an HTTP status, so a refused method
        // must still come back as a normal reply.
        EXPECT_FALSE(reply.failed()) << reply.errorMessage;
        EXPECT_EQ(reply.status, expected.status);
    }
    // A refused request does not move the rotation on: the first ad served is its first.
    auto ad = decodeObject(client.get(url("/ad_source.php?s=x")).body);
    // The first served object has a text entry and no banner entry, after the accepted GET and
    // POST above.
    EXPECT_FALSE(stringIn(ad.get(), "text").empty());
    EXPECT_TRUE(stringIn(ad.get(), "banner").empty());
}

// Each strings file is parsed twice, by the regex below and by the client's own property-list
// reader, and both readings must agree.
TEST_F(StaticContent, StringsFilesTranslateTheClientTexts)
{
    struct Case {
        const char* language;
        std::vector<std::pair<const char*, const char*>> pairs;
    };
    // Spot checks per language; the required key list further down is checked for every language.
    const std::vector<Case> cases {
        { "fr", { { "Cancel", "Annuler" }, { "Ads by Zapri", "Publicités par Zapri" }, { "Call", "Appeler" } } },
        { "de", { { "Cancel", "Abbrechen" }, { "Back", "Zurück" } } },
        { "es", { { "Cancel", "Cancelar" }, { "Search", "Buscar" } } },
    };
    // "English" = "Translation"; with backslash escapes inside the quotes.
    const std::regex line(R"re("((?:[^"\\]|\\.)*)" = "((?:[^"\\]|\\.)*)";)re");
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.language);
        auto reply = client.get(url(std::string("/static/iphone/i18n/20090617/") + expected.language + ".strings"));
        ASSERT_EQ(reply.status, 200);
        std::map<std::string, std::string> translations;
        std::istringstream lines(reply.body);
        std::string text;
        // Reads at most 1000 lines; count is tested first, so getline is not called after the
        // limit.
        for (int count = 0; count < 1000 && std::getline(lines, text); ++count) {
            if (text.empty() || text.starts_with("/*"))
                continue;
            std::smatch match;
            ASSERT_TRUE(std::regex_match(text, match, line)) << text;
            // The map keeps escapes as written (a quoted \" stays two characters), and a repeated
            // key keeps its last value.
            translations[match[1]] = match[2];
        }
        // operator[] inserts an empty value for a missing key, so a missing key fails here and
        // also raises translations.size() for the count check below.
        for (const char* key : { "Ads by Zapri", "Cancel", "Call", "Add to Contacts", "Back", "Forward", "Search", "Done", "Open in Safari", "Mail Link", "Loading..." })
            EXPECT_FALSE(translations[key].empty()) << key;
        for (const auto& [english, translated] : expected.pairs)
            EXPECT_EQ(translations[english], translated);
        // The whole body must be valid UTF-8, accented translations included.
        EXPECT_TRUE(g_utf8_validate(reply.body.data(), gssize(reply.body.size()), nullptr));
        // The client's own reader of strings files agrees.
        auto parsed = platform::parseOldStylePropertyList(reply.body);
        auto* dictionary = platform::dynamicDowncast<platform::Dictionary>(parsed.get());
        ASSERT_TRUE(dictionary);
        // Equal counts mean the regex reading and the parser found the same number of distinct
        // keys; duplicate keys collapse in both.
        EXPECT_EQ(dictionary->count(), translations.size());
        // The parser's values are compared with the raw regex captures, which agree because none
        // of the sample pairs contains an escape.
        for (const auto& [english, translated] : expected.pairs)
            EXPECT_EQ(stringIn(dictionary, english), translated);
    }
}

// Each pixel path, with or without an ad query and with or without a .gif name, must return a
// decodable 1 by 1 GIF.
TEST_F(StaticContent, PixelsAreOneByOneGIFs)
{
    for (const char* path : { "/pixel/cpm?ad=text", "/pixel/track.gif?ad=text", "/pixel/cpm" }) {
        auto reply = client.get(url(path));
        ASSERT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.contentType, "image/gif");
        // Checks the GIF89a signature bytes directly, apart from decoding.
        EXPECT_EQ(reply.body.substr(0, 6), "GIF89a");
        // Passes the format explicitly to the decoder.
        auto image = decodeImage(reply.body, "gif");
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->width, 1);
        EXPECT_EQ(image->height, 1);
    }
}

// Each page must be text/html, contain its marker text and contain no "<script>alert" sequence.
TEST_F(StaticContent, PagesAreHTML)
{
    struct Case {
        const char* path;
        const char* contains;
    };
    for (const auto& expected : std::vector<Case> {
             { "/landing/text.html", "<b>text</b>" },
             { "/landing/%3Cscript%3E.html", "&lt;script&gt;" },
             { "/landing/search.html", "search" },
             { "/static/iphone/canvas.html?ad=canvas", "var zapri" },
             { "/static/iphone/canvas.html", "function cb(link, title)" },
         }) {
        auto reply = client.get(url(expected.path));
        ASSERT_EQ(reply.status, 200) << expected.path;
        EXPECT_EQ(reply.contentType, "text/html");
        EXPECT_NE(reply.body.find(expected.contains), std::string::npos) << expected.path;
        EXPECT_EQ(reply.body.find("<script>alert"), std::string::npos);
    }
}
