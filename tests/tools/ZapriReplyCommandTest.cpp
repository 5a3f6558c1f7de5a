// zapri inspect, run as the real executable on ad replies.
#include "tests/tools/ToolRunner.h"

namespace {

using ZapriInspect = zapri::testing::ZapriToolTest;

} // namespace

TEST_F(ZapriInspect, ShowsAFlexAdReplyAsTheClientReadsIt)
{
    // Reads the bundled flex-label reply at 320x48. The expected text lists each reply field with
    // its key in quotes, then the ad's view tree with frames as [x, y, width, height], and ends
    // with the verdict.
    auto result = run(std::string("inspect '") + ZAPRI_SAMPLES + "/reply-flex-label.json' --size 320x48");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
        "medium: flex ad\n"
        "action (\"6\"): url\n"
        "action icon (\"18\"): url\n"
        "text: Zapri flex: a label beside a bevelled image\n"
        "user string (\"8\"): Zapri flex ad\n"
        "click URL (\"jsonp_url\"): http://127.0.0.1:8080/jsonp/click?ad=flex-label\n"
        "accounting pixel (\"cpm_url\"): http://127.0.0.1:8080/pixel/cpm?ad=flex-label\n"
        "tracking pixel: http://127.0.0.1:8080/pixel/track.gif?ad=flex-label\n"
        "flex ad:\n"
        "  assets:\n"
        "    logo: http://127.0.0.1:8080/static/iphone/ads/flex-label/icon.png\n"
        "  container [0, 0, 320, 48]: taps count in [0, 0, 320, 48] after 0 s, animations start together\n"
        "    gradient [0, 0, 320, 48]\n"
        "    image, bevelled [6, 4, 40, 40] tag \"logo\", pulses on a click\n"
        "    label \"Zapri flex: a label beside a bevelled image\" 14 pt [54, 4, 260, 22] tag \"title\"\n"
        "    label \"Tap to open the landing page\" 12 pt [54, 26, 260, 18] tag \"subtitle\"\n"
        "result: loads\n");
}

TEST_F(ZapriInspect, ShowsPagesAndAnimations)
{
    // A page view with two pages and "ip" 1, whose second page holds a plain view with two grouped
    // animations, is followed by a view of the unknown type "x".
    auto reply = write("reply.json", R"({"6": "url", "jsonp_url": "http://127.0.0.1:1/click", "markup": {"itid": 0.5, "ucat": false, "v": [
        {"t": "p", "f": [0, 0, 320, 50], "ip": 1, "p": [{"v": [{"t": "l", "x": "One", "f": [5, 0, 100, 50]}]}, {"v": [{"t": "P", "f": [5, 5, 10, 10], "ut": "dot",
            "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 2, "rc": 3, "ar": true, "fm": "fb", "roc": false},
                  {"t": "K", "kp": "position.x", "vt": "F", "vs": [0, 10, 0], "bt": 1, "s": 2}], "ag": {"rc": 1000000}}]}]},
        {"t": "x"}]}})");
    auto result = run("inspect '" + reply.string() + "'");
    EXPECT_EQ(result.status, 0);
    // The unknown view is reported as left out on standard error, yet the reply still loads with
    // status 0.
    EXPECT_EQ(result.err, "v[1].t: unknown view type \"x\" (l, i, bg, p or P): left out\n");
    // Only the tree from "flex ad:" on is compared, so the header lines are not checked here.
    auto tree = result.out.substr(result.out.find("flex ad:\n"));
    // The x of 325 is the view's own 5 plus the 320-point width of one page.
    EXPECT_EQ(tree,
        "flex ad:\n"
        "  container [0, 0, 320, 50]: taps count in [0, 0, 320, 50] after 0.5 s\n"
        "    pages: 2, page 1 first [0, 0, 320, 50] tag \"scroll\"\n"
        "      page 0: label \"One\" 14 pt [5, 0, 100, 50]\n"
        "      page 1: plain [325, 5, 10, 10] tag \"dot\"\n"
        "        animation group: duration 6 s, repeats 1000000\n"
        "          basic \"opacity\": duration 2 s, repeats 3, autoreverses, fill both, kept on completion\n"
        "          key-frame \"position.x\": 3 values, duration 0.25 s, begins at 1 s, speed 2\n"
        "result: loads\n");
}

TEST_F(ZapriInspect, SaysWhyAReplyFails)
{
    struct Case {
        const char* name;
        const char* reply;
        const char* verdict;
    };
    // Each reply lacks one thing the client needs. Every case must exit 1, and the verdict names
    // the reason along with the key that was looked for.
    const Case cases[] = {
        { "no action", R"({"jsonp_url": "http://a.example/c", "banner": "http://a.example/b.png"})", "result: fails: no action (\"6\")\n" },
        { "no click URL", R"({"6": "url", "banner": "http://a.example/b.png"})", "result: fails: no click URL (\"jsonp_url\")\n" },
        { "no image", R"({"6": "url", "jsonp_url": "http://a.example/c", "text": "Hi"})",
            "result: fails: no image: neither a banner (\"banner\") nor an icon path (\"204\")\n" },
        { "a text ad without text", R"({"6": "url", "jsonp_url": "http://a.example/c", "204": "/i.png"})",
            "result: fails: a text ad without its text (\"text\")\n" },
        { "a flex ad whose assets are not a dictionary", R"({"6": "url", "jsonp_url": "http://a.example/c", "markup": {"$": 1}})",
            "result: fails: the markup's \"$\" is not a dictionary\n" },
        { "a flex ad asset the client cannot download", R"({"6": "url", "jsonp_url": "http://a.example/c", "markup": {"$": {"a": {"u": "logo.png"}}}})",
            "result: fails: asset \"a\": the client downloads http and https URLs only\n" },
        { "not an object", "[1]", nullptr },
        { "empty", "", "result: fails: the reply is empty\n" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run("inspect '" + write("reply.json", c.reply).string() + "'");
        EXPECT_EQ(result.status, 1);
        // rfind picks the last "result: " line, which is the verdict after all the earlier output.
        std::string verdict = result.out.substr(result.out.rfind("result: "));
        // A null verdict means the decoder's own reason follows the prefix, so only the prefix is
        // checked.
        if (c.verdict)
            EXPECT_EQ(verdict, c.verdict);
        else
            EXPECT_TRUE(verdict.starts_with("result: fails: the reply is not a JSON object: ")) << verdict;
    }
}

TEST_F(ZapriInspect, ClassicAdsLoad)
{
    // A classic ad with text, an icon path and the "call" action, which the expected output shows
    // for both the action and the action icon.
    auto result = run("inspect '" + write("reply.json", R"({"6": "call", "jsonp_url": "http://a.example/c", "text": "Call us", "204": "/icon.png"})").string() + "'");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("medium: text ad with icon\naction (\"6\"): call\naction icon (\"18\"): call\ntext: Call us\n")) << result.out;
    // Only the presence of an image line is checked, not its value.
    EXPECT_NE(result.out.find("\nimage: "), std::string::npos);
    EXPECT_TRUE(result.out.ends_with("result: loads\n"));
    // No reply file counts as bad usage, and a missing file is also status 2, unlike preview,
    // where a missing markup file gives status 1.
    EXPECT_EQ(run("inspect").status, 2);
    EXPECT_EQ(run("inspect '" + (m_directory / "missing.json").string() + "'").status, 2);
}
