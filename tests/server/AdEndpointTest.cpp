// The ad endpoint: the catalogue's replies, the rotation, the test ads
// chosen by action, ads given by a test or by a directory, and the
// developer notice.
#include "tests/support/ServerTestSupport.h"

#include "platform/base/Log.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"

#include <filesystem>
#include <fstream>

using namespace zapri::server;
using namespace zapri::server::testing;
using platform::Dictionary;
using platform::RefPtr;

namespace {

// Fixture that supplies the `server`, `client` and `url` helper used below. The rotation test
// expects each test to start from the first default ad.
class AdEndpoint : public ServerTest { };

// True when the key maps to any object. The returned pointer converts to bool, so a lookup that
// yields null counts as absent.
bool hasKey(const Dictionary& dictionary, std::string_view key)
{
    return dictionary.objectForKey(key);
}

} // namespace

// Each request takes the next ad of the default rotation, starting from its first. There are seven
// kinds in table order, and the eighth request wraps back to flex-flip. The present and absent
// lists pin the keys each kind must and must not carry.
TEST_F(AdEndpoint, RotatesTheDefaultAdsWithTheKeysOfEachKind)
{
    struct Case {
        const char* kind;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        const char* action;
    };
    const std::vector<Case> cases {
        { "flex-flip", { "text", "6", "18", "8", "markup", "jsonp_url", "cpm_url", "tracking_pixel" }, { "banner", "20" }, "url" },
        { "flex-carousel", { "markup", "jsonp_url" }, { "banner", "20" }, "canvas" },
        { "text", { "text", "6", "18", "8", "204", "jsonp_url", "cpm_url", "tracking_pixel" }, { "banner", "20", "markup" }, "url" },
        { "banner", { "6", "18", "8", "banner", "jsonp_url", "cpm_url", "tracking_pixel" }, { "204", "20", "markup" }, "url" },
        { "flex-label", { "markup", "jsonp_url" }, { "banner", "20" }, "url" },
        { "search", { "text", "6", "18", "8", "204", "20", "21", "22", "suggestion_url", "jsonp_url", "cpm_url", "tracking_pixel" }, { "banner", "markup" }, "url" },
        { "flex-gradient", { "markup", "jsonp_url" }, { "banner", "20" }, "url" },
        { "flex-flip (again)", { "markup" }, { "banner", "20" }, "url" },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.kind);
        // Even with f=jsonp, the reply is expected to be plain application/json.
        auto reply = client.get(url("/ad_source.php?s=test&f=jsonp"));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "application/json");
        auto ad = decodeObject(reply.body);
        ASSERT_TRUE(ad);
        for (const char* key : expected.present)
            EXPECT_TRUE(hasKey(*ad, key)) << key;
        for (const char* key : expected.absent)
            EXPECT_FALSE(hasKey(*ad, key)) << key;
        // Key "6" carries the ad's action, and the other tests select and compare on it the same
        // way.
        EXPECT_EQ(stringIn(ad.get(), "6"), expected.action);
    }
}

// Walks the first three ads of the rotation and fetches every URL they give, so a broken link in
// any of them fails here.
TEST_F(AdEndpoint, EveryURLOfTheDefaultAdsIsAbsoluteOnThisPortAndAnswers)
{
    for (int turn = 0; turn < 3; ++turn) {
        auto ad = decodeObject(client.get(url("/ad_source.php?s=test")).body);
        ASSERT_TRUE(ad);
        SCOPED_TRACE(stringIn(ad.get(), "8"));
        for (const char* key : { "jsonp_url", "cpm_url", "tracking_pixel", "banner", "22", "suggestion_url" }) {
            std::string value = stringIn(ad.get(), key);
            // Not every kind carries every key, and stringIn gives an empty string for an absent
            // one, so empty values are skipped.
            if (value.empty())
                continue;
            // rfind(prefix, 0) == 0 is a starts-with test, so every URL must be absolute and on
            // this server's base URL.
            EXPECT_EQ(value.rfind(server.baseURL() + "/", 0), 0u) << key << ": " << value;
            // The suggestion URL is expected to carry its own query string already, so the query
            // parameter is appended with '&'.
            auto fetched = client.get(value + (std::string_view(key) == "suggestion_url" ? "&query=a" : ""));
            EXPECT_EQ(fetched.status, 200) << key << ": " << value;
        }
        // "204" is a path for the client's static-content host.
        if (std::string path = stringIn(ad.get(), "204"); !path.empty()) {
            // These relative paths are fetched from this server through url() and must decode as
            // images.
            EXPECT_EQ(path.rfind("/static/iphone/ads/", 0), 0u) << path;
            auto image = client.get(url(path));
            EXPECT_EQ(image.status, 200);
            EXPECT_TRUE(decodeImage(image.body));
        }
        if (std::string banner = stringIn(ad.get(), "banner"); !banner.empty()) {
            auto image = decodeImage(client.get(banner).body);
            ASSERT_TRUE(image);
            // A banner must decode to a 320×48 image.
            EXPECT_EQ(image->width, 320);
            EXPECT_EQ(image->height, 48);
        }
        // Key "18" names an icon file, fetched as a .png under /static/iphone/img/.
        auto icon = client.get(url("/static/iphone/img/" + stringIn(ad.get(), "18") + ".png"));
        EXPECT_EQ(icon.status, 200) << stringIn(ad.get(), "18");
    }
}

TEST_F(AdEndpoint, FlexAdsCarryTheirMarkupAndTheirAssetsAnswer)
{
    // Replaces the rotation with these four names, so the loop's four requests get them in this
    // order.
    server.setAdSequence({ "flex-label", "flex-gradient", "flex-carousel", "flex-flip" });
    for (const char* name : { "flex-label", "flex-gradient", "flex-carousel", "flex-flip" }) {
        SCOPED_TRACE(name);
        auto ad = decodeObject(client.get(url("/ad_source.php?s=test")).body);
        ASSERT_TRUE(ad);
        auto* markup = ad->objectForKey<Dictionary>("markup");
        ASSERT_TRUE(markup);
        // Markup must carry a non-empty "v" array, while the "$" asset dictionary is optional.
        auto* views = markup->objectForKey<platform::Array>("v");
        ASSERT_TRUE(views);
        EXPECT_GE(views->count(), 1u);
        if (auto* assets = markup->objectForKey<Dictionary>("$")) {
            for (const auto& entry : *assets) {
                // Each asset entry is a dictionary whose "u" holds an absolute URL on this server
                // that must decode as an image.
                std::string asset = stringIn(platform::dynamicDowncast<Dictionary>(entry.value), "u");
                EXPECT_EQ(asset.rfind(server.baseURL() + "/", 0), 0u) << asset;
                EXPECT_TRUE(decodeImage(client.get(asset).body)) << asset;
            }
        }
    }
}

TEST_F(AdEndpoint, TestModeChoosesAnAdByItsAction)
{
    // Test-mode requests below pick ads by action whatever this sequence holds. The last request
    // shows the sequence itself was not advanced by them.
    server.setAdSequence({ "text", "banner", "search" });
    struct Case {
        const char* action;
        const char* icon;
    };
    // An unknown action is echoed back as the action but gets the fallback icon "arrow". Every
    // other action gets an icon of the same name.
    for (const auto& expected : std::vector<Case> { { "call", "call" }, { "contact", "contact" }, { "canvas", "canvas" }, { "itunes", "itunes" },
             { "app", "app" }, { "url", "url" }, { "video", "video" }, { "something-else", "arrow" } }) {
        SCOPED_TRACE(expected.action);
        // m=test turns on test mode, in which test_action chooses the ad.
        auto reply = client.get(url(std::string("/ad_source.php?s=test&m=test&test_action=") + expected.action));
        ASSERT_EQ(reply.status, 200);
        auto ad = decodeObject(reply.body);
        ASSERT_TRUE(ad);
        EXPECT_EQ(stringIn(ad.get(), "6"), expected.action);
        EXPECT_EQ(stringIn(ad.get(), "18"), expected.icon);
        EXPECT_TRUE(hasKey(*ad, "text"));
        EXPECT_TRUE(hasKey(*ad, "204"));
        // The click reply follows the same action.
        auto click = decodeObject(client.get(stringIn(ad.get(), "jsonp_url")).body);
        ASSERT_TRUE(click);
        EXPECT_TRUE(hasKey(*click, "redirect_url"));
        // Only call and contact clicks carry an acquisition URL, as in the click tests' table.
        EXPECT_EQ(hasKey(*click, "acquisition_url"), std::string_view(expected.action) == "call" || std::string_view(expected.action) == "contact");
    }
    // An ad named after the action comes first: "search" is the search ad.
    auto search = decodeObject(client.get(url("/ad_source.php?m=test&test_action=search")).body);
    ASSERT_TRUE(search);
    EXPECT_TRUE(hasKey(*search, "suggestion_url"));
    // Without m=test the action is ignored and the rotation goes on from its start.
    auto ad = decodeObject(client.get(url("/ad_source.php?test_action=call")).body);
    // The expected text is key "8" of the sequence's first ad, which means none of the test-mode
    // requests above moved the rotation.
    EXPECT_EQ(stringIn(ad.get(), "8"), "Zapri landing page");
}

TEST_F(AdEndpoint, ServesAdsThatATestSetsInTheOrderItChooses)
{
    // A hand-built ad in which "{base}" is expected to be replaced by the server's base URL when
    // served. The non-string value "n" must pass through unchanged.
    auto custom = platform::MutableDictionary::create();
    custom->setObject(platform::String::create("Custom {base} ad"), "text");
    custom->setObject(platform::String::create("call"), "6");
    custom->setObject(platform::String::create("{base}/jsonp/click?ad=mine"), "jsonp_url");
    custom->setObject(platform::Number::create(7), "n");
    server.setAd("mine", custom);
    // This change comes after setAd, yet the served text stays the original, so setAd keeps the ad
    // as it was at the call.
    custom->setObject(platform::String::create("changed after setAd"), "text");
    // "missing" names no ad and answers 404. The fourth request wraps back to "mine".
    server.setAdSequence({ "mine", "flex-label", "missing" });

    struct Case {
        int status;
        const char* text;
    };
    std::string base = server.baseURL();
    // An empty expected text stands for the custom ad's text with the base URL filled in.
    for (const auto& expected : std::vector<Case> { { 200, "" }, { 200, "Zapri flex: a label beside a bevelled image" }, { 404, "" }, { 200, "" } }) {
        auto reply = client.get(url("/ad_source.php?s=x"));
        ASSERT_EQ(reply.status, expected.status);
        if (reply.status != 200)
            continue;
        auto ad = decodeObject(reply.body);
        ASSERT_TRUE(ad);
        std::string text = *expected.text ? expected.text : "Custom " + base + " ad";
        EXPECT_EQ(stringIn(ad.get(), "text"), text);
        // Only "mine" has action call in this sequence, so this branch checks the custom ad and
        // the other branch checks the flex-label ad.
        if (stringIn(ad.get(), "6") == "call") {
            EXPECT_EQ(stringIn(ad.get(), "jsonp_url"), base + "/jsonp/click?ad=mine");
            auto* number = ad->objectForKey<platform::Number>("n");
            ASSERT_TRUE(number);
            EXPECT_EQ(number->doubleValue(), 7);
        } else {
            auto* markup = ad->objectForKey<Dictionary>("markup");
            ASSERT_TRUE(markup);
            EXPECT_TRUE(markup->objectForKey<platform::Array>("v"));
            // Asset URLs point at this server.
            auto* assets = markup->objectForKey<Dictionary>("$");
            ASSERT_TRUE(assets);
            auto* logo = assets->objectForKey<Dictionary>("logo");
            ASSERT_TRUE(logo);
            // The flex-label logo must point at this server's copy of the flex-label icon.
            EXPECT_EQ(stringIn(logo, "u"), base + "/static/iphone/ads/flex-label/icon.png");
        }
    }
    // The click endpoint knows the action of a set ad.
    auto click = decodeObject(client.get(url("/jsonp/click?ad=mine")).body);
    // A set ad with action call clicks through to the same tel: URL as the built-in call ad.
    EXPECT_EQ(stringIn(click.get(), "redirect_url"), "tel:+15555550123");
}

TEST_F(AdEndpoint, URLsFollowTheHostTheRequestCameTo)
{
    struct Case {
        const char* host;
        const char* base;
    };
    for (const auto& expected : std::vector<Case> { { "ads.example:8080", "http://ads.example:8080" }, { "127.0.0.1", "http://127.0.0.1" },
             { "bad host\"", nullptr } }) {
        SCOPED_TRACE(expected.host);
        // The request is sent raw so that the Host header can be chosen freely. The reply's body
        // starts after the first blank line.
        std::string response = rawExchange(server.port(), std::string("GET /ad_source.php?s=1 HTTP/1.1\r\nHost: ") + expected.host + "\r\nConnection: close\r\n\r\n");
        size_t bodyStart = response.find("\r\n\r\n");
        ASSERT_NE(bodyStart, std::string::npos) << response;
        auto ad = decodeObject(response.substr(bodyStart + 4));
        ASSERT_TRUE(ad) << response;
        // A Host holding a space and a quote is not used, and the URLs fall back to the server's
        // own base URL. A Host without a port yields a base without one.
        std::string base = expected.base ? expected.base : server.baseURL();
        EXPECT_EQ(stringIn(ad.get(), "jsonp_url").rfind(base + "/jsonp/click?ad=", 0), 0u) << stringIn(ad.get(), "jsonp_url");
    }
}

TEST_F(AdEndpoint, DeveloperNoticeNamesThePublisher)
{
    // The second publisher is percent-encoded in the query. It must appear decoded, in single
    // quotes, inside the notice's "data" string.
    for (const char* publisher : { "a1b2c3", "pub%20with%20space" }) {
        auto reply = client.get(url(std::string("/v1/pubcode/iphone_sdk_simulator_notice?s=") + publisher + "&f=jsonp"));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "application/json");
        auto notice = decodeObject(reply.body);
        std::string decoded = publisher == std::string_view("a1b2c3") ? "a1b2c3" : "pub with space";
        EXPECT_NE(stringIn(notice.get(), "data").find("'" + decoded + "'"), std::string::npos) << reply.body;
    }
}

// Builds its own ReferenceAdServer over a temporary directory instead of using the fixture. The
// process id in the name keeps concurrent runs apart.
TEST(AdDirectory, ServesEveryJSONFileOfTheDirectoryInNameOrder)
{
    namespace fs = std::filesystem;
    fs::path directory = fs::temp_directory_path() / ("zapri-ads-test-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    auto write = [&](const char* name, const char* text) { std::ofstream(directory / name) << text; };
    // The files are written out of name order, with a .txt file beside them, to show that the
    // server sorts by file name and serves only .json files.
    write("b-second.json", R"({"text":"second","6":"url","jsonp_url":"{base}/jsonp/click?ad=b-second","204":"/static/iphone/ads/b/icon.png"})");
    write("a-first.json", R"({"text":"first","6":"canvas","jsonp_url":"{base}/jsonp/click?ad=a-first"})");
    write("notes.txt", "not an ad");

    ReferenceAdServer server;
    std::string failure;
    ASSERT_TRUE(server.start({ .adsDirectory = directory.string() }, &failure)) << failure;
    HTTPClient client;
    // Two ads are served in name order, and the third request wraps to the first.
    for (const char* text : { "first", "second", "first" }) {
        auto ad = decodeObject(client.get(server.baseURL() + "/ad_source.php?s=x").body);
        EXPECT_EQ(stringIn(ad.get(), "text"), text);
    }
    // Test mode still finds the directory's ads by action, and clicks follow them.
    auto canvas = decodeObject(client.get(server.baseURL() + "/ad_source.php?m=test&test_action=canvas").body);
    EXPECT_EQ(stringIn(canvas.get(), "jsonp_url"), server.baseURL() + "/jsonp/click?ad=a-first");
    auto click = decodeObject(client.get(stringIn(canvas.get(), "jsonp_url")).body);
    EXPECT_EQ(stringIn(click.get(), "redirect_url"), server.baseURL() + "/canvas/a-first.html");
    server.stop();

    struct Case {
        const char* file;
        const char* text;
        const char* failure;
    };
    // Each case starts from an emptied directory: a JSON file that is not an object, no .json file
    // at all, and a path that does not exist. start must fail, and its message must contain the
    // given text.
    for (const auto& bad : std::vector<Case> { { "c.json", "[1, 2]", "is not a JSON object" }, { nullptr, nullptr, "no *.json ad" },
             { nullptr, nullptr, "cannot list" } }) {
        fs::remove_all(directory);
        fs::create_directories(directory);
        if (bad.file)
            write(bad.file, bad.text);
        // Only the "cannot list" case points at a subdirectory that was never created.
        std::string path = std::string_view(bad.failure) == "cannot list" ? (directory / "missing").string() : directory.string();
        ReferenceAdServer broken;
        std::string why;
        EXPECT_FALSE(broken.start({ .adsDirectory = path }, &why));
        EXPECT_NE(why.find(bad.failure), std::string::npos) << why;
    }
    fs::remove_all(directory);
}

// Links are resolved before serving. A link to a file inside the ads directory is served, while
// absolute, relative and directory links leading out of it are skipped.
TEST(AdDirectory, EntriesThatLeadOutOfTheDirectoryAreSkipped)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("zapri-ads-links-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path directory = root / "ads";
    fs::create_directories(directory / "more");
    fs::create_directories(root / "elsewhere");
    auto write = [](const fs::path& path, const char* text) { std::ofstream(path) << text; };
    write(directory / "a-plain.json", R"({"text":"plain","6":"url"})");
    write(directory / "more" / "inside.json", R"({"text":"inside","6":"url"})");
    write(root / "elsewhere" / "secret.json", R"({"text":"outside","6":"url"})");
    // A link within the directory is followed; links out of it are not.
    fs::create_symlink(directory / "more" / "inside.json", directory / "b-link-within.json");
    fs::create_symlink(root / "elsewhere" / "secret.json", directory / "c-link-out.json");
    // A relative target is resolved from the link's own directory, so this one leads to
    // root/elsewhere.
    fs::create_symlink("../elsewhere/secret.json", directory / "d-relative-link-out.json");
    // A link to a directory outside, named like a JSON file.
    fs::create_symlink(root / "elsewhere", directory / "e-directory-out.json");

    // Collects log lines so that the skip messages can be counted after the server stops.
    platform::LogCapture capture;
    ReferenceAdServer server;
    std::string failure;
    ASSERT_TRUE(server.start({ .adsDirectory = directory.string() }, &failure)) << failure;
    HTTPClient client;
    // Only a-plain and the in-directory link are served. more/inside.json is not listed by itself,
    // so subdirectories are not searched.
    for (const char* text : { "plain", "inside", "plain" }) {
        auto ad = decodeObject(client.get(server.baseURL() + "/ad_source.php?s=x").body);
        EXPECT_EQ(stringIn(ad.get(), "text"), text);
    }
    server.stop();
    auto lines = capture.lines();
    // Each absolute and relative out-link must be logged exactly once with the reason. The
    // directory link is not checked in the log.
    for (const char* skipped : { "c-link-out.json", "d-relative-link-out.json" }) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(skipped) != std::string::npos && line.find("outside the ads directory") != std::string::npos;
        }),
            1)
            << skipped;
    }

    // A directory whose only ad leads out of it has none.
    fs::remove(directory / "a-plain.json");
    fs::remove(directory / "b-link-within.json");
    // Only out-of-directory links remain, and start fails with the same message as a directory
    // holding no .json file.
    ReferenceAdServer empty;
    std::string why;
    EXPECT_FALSE(empty.start({ .adsDirectory = directory.string() }, &why));
    EXPECT_NE(why.find("no *.json ad"), std::string::npos) << why;
    // Removes the temporary tree, links included, so reruns start clean.
    fs::remove_all(root);
}
