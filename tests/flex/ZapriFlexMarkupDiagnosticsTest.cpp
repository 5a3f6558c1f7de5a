/*
 * Checks the warnings ZapriFlexMarkupDiagnostics collects while ZapriFlexAd builds an ad from
 * markup, and that collecting them changes nothing that is built. warningsFor builds each markup
 * twice, once with a diagnostics object and once without. It waits until both owners have heard
 * the load finish or fail, then compares their view counts and touchable areas. It returns the
 * warning lines in recorded order. The tests cover each kind of fallback or left-out entry, the
 * limit on page nesting and the limit on the number of views.
 */
#include "flex/ZapriFlexAd.h"
#include "tests/support/AdClientTestSupport.h"

#include "adviews/ZapriFlexAdViewProtocol.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

using namespace zapri;
using namespace zapri::testing;

namespace {

class Owner : public ZapriFlexAdDelegate {
public:
    // Counts load and failure alike, so runUntil can stop whichever way the build ends.
    int answers { 0 };
    void flexAdDidLoad(ZapriFlexAdBase&) override { ++answers; }
    void flexAdDidFailLoadWithError(ZapriFlexAdBase&, platform::Error&) override { ++answers; }
};

platform::Ref<platform::Dictionary> decoded(std::string text, const std::string& base)
{
    // Every "{base}" (6 characters) is replaced by the test server's base URL, so asset URLs in
    // the markup point at that server.
    for (size_t found; (found = text.find("{base}")) != std::string::npos;)
        text.replace(found, 6, base);
    auto markup = json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(text));
    EXPECT_TRUE(markup) << text;
    // Markup that does not decode fails the check and is built from an empty dictionary instead,
    // so the case still runs.
    return markup ? platform::Ref<platform::Dictionary>(*markup) : platform::Dictionary::create();
}

std::vector<std::string> lines(const ZapriFlexMarkupDiagnostics& diagnostics)
{
    std::vector<std::string> result;
    for (auto& warning : diagnostics.warnings())
        result.push_back(warning.line());
    return result;
}

// The flex views of a tree (a pages view is one, its own parts are not), the
// root left out.
size_t countViews(platform::View& view)
{
    size_t count = 0;
    for (auto& subview : view.subviews())
        count += (dynamic_cast<ZapriFlexAdViewProtocol*>(subview.ptr()) ? 1 : 0) + countViews(subview);
    return count;
}

} // namespace

class ZapriFlexMarkupDiagnosticsTest : public AdClientTest {
protected:
    // Builds the markup with diagnostics and without; both must give the same
    // tree.
    std::vector<std::string> warningsFor(const std::string& text, size_t* builtViews = nullptr)
    {
        ZapriFlexMarkupDiagnostics diagnostics;
        Owner owner, plainOwner;
        auto markup = decoded(text, m_server.baseURL());
        // Same markup, frame and owner type for both builds; only the diagnostics pointer differs,
        // so any difference in the trees comes from collecting warnings.
        auto flexAd = ZapriFlexAd::initWithDictionary(markup, owner, nullptr, { 0, 0, 320, 50 }, &diagnostics);
        auto plain = ZapriFlexAd::initWithDictionary(markup, plainOwner, nullptr, { 0, 0, 320, 50 });
        // Both owners must have answered before either tree is read.
        EXPECT_TRUE(runUntil([&] { return owner.answers && plainOwner.answers; }));
        size_t views = countViews(flexAd->containerView());
        EXPECT_EQ(views, countViews(plain->containerView()));
        EXPECT_EQ(flexAd->containerView().touchableArea(), plain->containerView().touchableArea());
        if (builtViews)
            *builtViews = views;
        return lines(diagnostics);
    }
};

TEST_F(ZapriFlexMarkupDiagnosticsTest, WarnsWithThePathOfEveryFallbackAndLeftOutEntry)
{
    struct Case {
        const char* name;
        const char* markup;
        std::vector<std::string> warnings;
    };
    // Each warning reads path: what was found: what the builder did, with the path in the markup's
    // own keys and indices, e.g. v[0].a[5].tfs[0]. The lists are compared whole and in order, so
    // an extra, missing or reordered warning fails the case. The well-formed case expects none,
    // and in the last case the problem makes the whole ad fail.
    const Case cases[] = {
        { "well-formed markup says nothing",
            R"({"ta": [0, 0, 320, 50], "v": [{"t": "l", "x": "Hi", "fs": "12px", "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": "1"}]}]})", {} },
        { "top-level keys",
            R"({"ta": [0, 0, 320, 20], "itid": "soon", "ucat": [1], "v": {"t": "P"}})",
            { "ta: narrower or lower than 44 points: the whole ad takes taps", "itid: \"soon\" has no leading number, read as 0",
                "ucat: an array, not a boolean; using the default", "v: a dictionary, not an array of views: no views" } },
        { "entries left out",
            R"({"v": [7, {"f": [0, 0, 1, 1]}, {"t": 1}, {"t": "x"}, {"t": "p", "pr": "v"}, {"t": "i"}, {"t": "i", "$": "logo"}]})",
            { "v[0]: a number, not a view entry: left out", "v[1]: no view type \"t\": left out", "v[2].t: a number, not a view type: left out",
                "v[3].t: unknown view type \"x\" (l, i, bg, p or P): left out", "v[4].pr: unknown presentation \"v\" (only \"s\"): left out",
                "v[5]: an image without an asset name \"$\": left out", "v[6].$: no asset \"logo\" was downloaded: left out" } },
        { "values that fell back or were read oddly",
            R"({"v": [{"t": "P", "f": [0, 0, 10], "bgc": [1, 0, 0], "ut": 5}, {"t": "l", "fs": "big", "fn": "No Such Font", "fco": "red", "nol": null},
                      {"t": "bg", "bc": [1, "x", 0, 1], "ia": {}}]})",
            { "v[0].f: an array of 3, not a rect [x, y, width, height]; using the default",
                "v[0].bgc: an array of 3, not four numbers [red, green, blue, alpha]; using the default", "v[0].ut: a number, not a tag: ignored",
                "v[1].fs: \"big\" has no leading number, read as 0", "v[1].fn: no font named \"No Such Font\": the system font is used",
                "v[1].fco: a string, not four numbers [red, green, blue, alpha]; using the default", "v[1].nol: null, not a number; using the default",
                "v[2].ia: a dictionary, not a number; using the default", "v[2].bc: element 1: \"x\" has no leading number, read as 0" } },
        { "animations",
            R"({"v": [{"t": "P", "a": [
                {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0.1, 0.5, 1]},
                {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": [0, 0.9]},
                {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 1]},
                {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": ["0", 1]},
                {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "tfs": ["io", "l"]},
                {"t": "K", "kp": "position", "vt": "P", "vs": [[0, 0], [1]], "tfs": ["IO"]},
                {"t": "B", "vt": "F"},
                {"t": "B", "kp": "opacity", "vt": "f"},
                {"t": "B", "kp": "opacity", "vt": "F", "fm": "F", "tf": "x", "d": [1]},
                {"t": "X"},
                {"t": "B", "kp": "Opacity", "vt": "F"},
                {"t": "B", "kp": "bounds.size", "vt": "P"},
                {"t": "B", "kp": "transform.translation", "vt": "P"}
            ], "ag": {"rc": "twice"}}, {"t": "P", "a": [{"t": "B"}]}]})",
            { "v[0].a[0].kt: first key time is not 0: left out", "v[0].a[1].kt: last key time is not 1: left out",
                "v[0].a[2].kt: 2 key times for 3 values: left out", "v[0].a[3].kt[0]: a string, not a number: left out",
                "v[0].a[4].tfs: 2 timing functions for 2 values (one per interval): left out",
                "v[0].a[5].tfs[0]: unknown timing function \"IO\" (l, i, o or io): linear",
                "v[0].a[5].vs[1]: an array of 1, not a point [x, y]; using the default", "v[0].a[6]: no key path \"kp\": left out",
                "v[0].a[7].vt: unknown value type \"f\" (F, R, P, S, AT or T3): the animation has no values",
                "v[0].a[8].tf: unknown timing function \"x\" (l, i, o or io); using the default",
                "v[0].a[8].fm: unknown fill mode \"F\" (r, f, b or fb); using the default", "v[0].a[8].d: an array, not a number; using the default",
                "v[0].a[9].t: unknown animation type \"X\" (B or K): left out",
                "v[0].a[10].kp: unknown key path \"Opacity\": the animation changes nothing",
                "v[0].a[11].vt: value type \"P\" does not fit \"bounds.size\" (S): the animation changes nothing", "v[0].ag.rc: \"twice\" has no leading number, read as 0",
                "v[1].a[0]: no key path \"kp\": left out", "v[1].a: no usable animation: the view has none" } },
        { "pages inside pages",
            R"({"v": [{"t": "p", "ip": -1, "pr": 5, "p": [{"v": [{"t": "p", "p": [3, {"v": [{"t": "l", "afstfw": "sure"}]}, {"v": 1}]}]}]}, {"t": "p", "p": "all"}]})",
            { "v[0].pr: a number, not a presentation: read as \"s\"", "v[0].ip: a negative page: page 0 is shown first",
                "v[0].p[0].v[0].p[0]: a number, not a page {\"v\": [views]}: the page is empty",
                "v[0].p[0].v[0].p[1].v[0].afstfw: \"sure\" is neither yes nor no, read as false",
                "v[0].p[0].v[0].p[2].v: a number, not an array of views: the page is empty", "v[1].p: a string, not an array of pages: no pages" } },
        { "assets and images",
            R"({"$": {"logo": {"u": "{base}/static/iphone/ads/logo/icon.png"}, "page": {"u": "{base}/landing/text.html"}, "a": 1, "b": {}, "c": {"u": 2}},
                "v": [{"t": "i", "$": "page"}, {"t": "i", "$": "logo", "bw": 2, "b": "no"}, {"t": "i", "$": 3}]})",
            { "$.a: a number, not an asset entry {\"u\": URL}: skipped", "$.b: no \"u\": skipped", "$.c.u: a number, not a URL string: skipped",
                "v[0].$: asset \"page\" is not an image: left out", "v[1].bw: no effect without a bevel (\"b\")",
                "v[2].$: a number, not an asset name: left out" } },
        { "keys the builder does not read",
            R"({"ucat": true, "size": 1, "v": [{"t": "l", "x": "Hi", "fontSize": 12, "ut": "t"}, {"t": "p", "p": [{"v": [], "title": "one"}]},
                {"t": "P", "a": [{"t": "B", "kp": "opacity", "vt": "F", "duration": 2}], "ag": {"d": 1, "delay": 2}}]})",
            { "size: not a key of the markup: ignored", "v[0].fontSize: not a key of a label: ignored", "v[1].p[0].title: not a key of a page: ignored",
                "v[2].a[0].duration: not a key of a basic animation: ignored", "v[2].ag.delay: not a key of an animation group: ignored" } },
        { "an asset table that is not a dictionary", R"({"$": ["logo"], "v": [{"t": "P"}]})",
            { "$: an array, not a dictionary of assets: the ad fails" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(warningsFor(c.markup), c.warnings);
    }
}

TEST_F(ZapriFlexMarkupDiagnosticsTest, PagesNestDeeplyButNotWithoutBound)
{
    // Pages inside pages, `levels` pages views deep, with a plain view on the
    // innermost page.
    auto nested = [](unsigned levels) {
        // Level 0 is a tagged plain view; each pass makes the current markup the only view on the
        // only page of a new pages view. For 2 levels, the plain view sits at
        // v[0].p[0].v[0].p[0].v[0].
        std::string markup = R"({"t": "P", "ut": "inner"})";
        for (unsigned level = 0; level < levels; ++level)
            markup = R"({"t": "p", "p": [{"v": [)" + markup + "]}]}";
        return R"({"v": [)" + markup + "]}";
    };
    struct Case {
        unsigned levels;
        size_t views; // the pages views and the plain view
        std::vector<std::string> warnings;
    };
    // Path of the view list that is too deep when there is one level more than allowed: after
    // v[0], one ".p[0].v[0]" per allowed level, then the list of the innermost page.
    std::string innermost = "v[0]";
    for (unsigned level = 0; level < ZapriFlexAd::maximumPageNesting; ++level)
        innermost += ".p[0].v[0]";
    innermost += ".p[0].v";
    // At the limit, every pages view and the plain view are built: levels + 1 views. One level
    // more adds a pages view but drops the plain view from its page, so the count stays
    // maximumPageNesting + 1.
    const Case cases[] = {
        { ZapriFlexAd::maximumPageNesting, ZapriFlexAd::maximumPageNesting + 1, {} },
        // the innermost pages view is built, without the views of its page
        { ZapriFlexAd::maximumPageNesting + 1, ZapriFlexAd::maximumPageNesting + 1,
            { innermost + ": views on pages nested more than 16 levels deep: left out" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.levels);
        size_t views = 0;
        EXPECT_EQ(warningsFor(nested(c.levels), &views), c.warnings);
        EXPECT_EQ(views, c.views);
    }
}

TEST_F(ZapriFlexMarkupDiagnosticsTest, AnAdBuildsABoundedNumberOfViews)
{
    // Half of the views at the top, half on one page.
    auto plainViews = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i)
            list += std::string(i ? "," : "") + R"({"t": "P"})";
        return list;
    };
    // The markup holds a pages view with half plain views on its page, then half more plain views
    // at the top. That makes 1 + half + half entries, one over the limit when it is even. The
    // pages view and its page fill half + 1 places and top entries v[1] to v[half - 1] fill the
    // rest, so v[half] is the first one over.
    size_t half = ZapriFlexAd::maximumViewCount / 2;
    std::string markup = R"({"v": [{"t": "p", "p": [{"v": [)" + plainViews(half) + "]}]}, " + plainViews(half) + "]}";
    size_t views = 0;
    // The pages view takes one of the places: the last plain view is left out.
    EXPECT_EQ(warningsFor(markup, &views), std::vector<std::string> { "v[" + std::to_string(half) + "]: more than 2000 views: this entry and all later ones left out" });
    // The count includes the pages view, so exactly maximumViewCount flex views are built.
    EXPECT_EQ(views, ZapriFlexAd::maximumViewCount);
}
