/*
 * Tests take the flex ad from markup text to its container view. Each case substitutes the test
 * server's base URL into JSON markup, decodes it and builds an ad on a 320×48 frame. The test then
 * checks the owner's load and fail callbacks and the views that were built. Assets listed under
 * "$" are downloaded from the test server before the views exist, so an ad without downloads
 * answers inside the initializer while the others answer later on the run loop. The colours asked
 * of a host are kept across ads until resetColorsForTesting is called, which SetUp does so that
 * each test starts fresh.
 */
#include "flex/ZapriFlexAd.h"
#include "tests/support/AdClientTestSupport.h"

#include "adviews/ZapriFlexLeafViews.h"
#include "adviews/ZapriPagingScrollView.h"
#include "json/CJSONDeserializer.h"

using namespace zapri;
using namespace zapri::testing;

namespace {

// Counts each callback and keeps the last error and the ad that reported it, so a test can check
// that the ad answered once and passed itself.
class FlexAdOwner : public ZapriFlexAdDelegate {
public:
    int loaded { 0 };
    int failed { 0 };
    platform::RefPtr<platform::Error> error;
    platform::RefPtr<ZapriFlexAdBase> reported;
    void flexAdDidLoad(ZapriFlexAdBase& flexAd) override
    {
        ++loaded;
        reported = &flexAd;
    }
    void flexAdDidFailLoadWithError(ZapriFlexAdBase& flexAd, platform::Error& failure) override
    {
        ++failed;
        error = &failure;
        reported = &flexAd;
    }
};

// Answers with whatever background is set and counts how often it was asked.
class ColourfulHost : public TestHostDelegate {
public:
    std::optional<platform::Color> background;
    int asked { 0 };
    std::optional<platform::Color> adBackgroundColor() override
    {
        ++asked;
        return background;
    }
};

// Builds a markup dictionary; when decoding fails it records a failed expectation and returns an
// empty dictionary, so the test carries on.
platform::Ref<platform::Dictionary> markup(std::string text, const std::string& base)
{
    // 6 is the length of "{base}". The search restarts from the beginning after each replacement,
    // so every occurrence is replaced.
    for (size_t found; (found = text.find("{base}")) != std::string::npos;)
        text.replace(found, 6, base);
    auto decoded = json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(text));
    EXPECT_TRUE(decoded) << text;
    return decoded ? platform::Ref<platform::Dictionary>(*decoded) : platform::Dictionary::create();
}

} // namespace

class ZapriFlexAdTest : public AdClientTest {
protected:
    void SetUp() override
    {
        AdClientTest::SetUp();
        ZapriFlexAd::resetColorsForTesting();
    }
    platform::Ref<ZapriFlexAd> make(const std::string& text, FlexAdOwner& owner, ZapriDelegate* host = nullptr)
    {
        return ZapriFlexAd::initWithDictionary(markup(text, m_server.baseURL()), owner, host, { 0, 0, 320, 48 });
    }
};

// For each markup the table gives whether the owner hears back before the initializer returns, the
// callback counts, the error code and the number of views. A "$" that is not a dictionary fails
// with code -1 at once. Entries without a string "u" are skipped, and an image naming an asset not
// in the table gives no view. One failing download fails the ad once and no load follows. A URL
// that fails while starting stops the walk before the next download is requested.
TEST_F(ZapriFlexAdTest, LoadingAndFailing)
{
    struct Case {
        const char* name;
        const char* markup;
        bool answersInsideTheInitializer;
        int loaded;
        int failed;
        int errorCode;
        size_t subviews;
    };
    const Case cases[] = {
        { "no assets: loads at once", R"({"v": [{"t": "l", "x": "Hello"}]})", true, 1, 0, 0, 1 },
        { "an empty asset table: loads at once", R"({"$": {}, "v": [{"t": "P"}]})", true, 1, 0, 0, 1 },
        { "assets without a usable url: loads at once", R"({"$": {"a": {"u": 5}, "b": "x"}, "v": [{"t": "P"}]})", true, 1, 0, 0, 1 },
        { "an asset table that is not a dictionary", R"({"$": "logo", "v": [{"t": "P"}]})", true, 0, 1, -1, 0 },
        { "two assets, both arrive: built once",
            R"({"$": {"one": {"u": "{base}/static/iphone/ads/one/icon.png"}, "two": {"u": "{base}/static/iphone/ads/two/icon.png"}},
                "v": [{"t": "i", "$": "one", "f": [0, 0, 40, 40]}, {"t": "i", "$": "two", "f": [40, 0, 40, 40]}, {"t": "i", "$": "three"}]})",
            false, 1, 0, 0, 2 },
        { "an asset that fails fails the ad once",
            R"({"$": {"one": {"u": "{base}/no/such/asset.png"}, "two": {"u": "{base}/static/iphone/ads/two/icon.png"}}, "v": [{"t": "P"}]})",
            false, 0, 1, ZapriURLDownload::HTTPStatus, 0 },
        { "a download that fails while it starts stops the walk",
            R"({"$": {"bad": {"u": "not a url"}, "good": {"u": "{base}/static/iphone/ads/two/icon.png"}}, "v": [{"t": "P"}]})",
            true, 0, 1, ZapriURLDownload::BadURL, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlexAdOwner owner;
        size_t requestsBefore = m_server.receivedRequests().size();
        auto flexAd = make(c.markup, owner);
        // True only when the callback came before make returned.
        EXPECT_EQ(owner.loaded + owner.failed > 0, c.answersInsideTheInitializer);
        EXPECT_TRUE(runUntil([&] { return owner.loaded + owner.failed > 0; }));
        // Runs the loop for another 0.2 seconds so that a late second callback would show up in
        // the counts.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2); // nothing more arrives
        EXPECT_EQ(owner.loaded, c.loaded);
        EXPECT_EQ(owner.failed, c.failed);
        EXPECT_EQ(owner.reported.get(), flexAd.ptr());
        if (c.failed) {
            ASSERT_TRUE(owner.error);
            EXPECT_EQ(owner.error->code(), c.errorCode);
        }
        EXPECT_EQ(flexAd->containerView().subviews().size(), c.subviews);
        if (std::string_view(c.name).starts_with("a download that fails while"))
            EXPECT_EQ(m_server.receivedRequests().size(), requestsBefore); // the second was never started
    }
}

// Entries that are not dictionaries, or whose "t" is missing or unknown, give no view, so nine
// entries yield six views. "P" gives a plain view with an empty frame and a clear background. "fc"
// 1 picks the secondary text colour, and a font name that does not resolve still keeps its size of
// 11. A gradient's "ia" sets both the initial alpha and the end point's y. Without it these are
// 0.5 and 0.4375, and the base colour comes from the host.
TEST_F(ZapriFlexAdTest, BuildsTheViewsOfItsMarkup)
{
    FlexAdOwner owner;
    ColourfulHost host;
    host.background = platform::Color::fromRGBA(0, 0, 1, 1);
    auto flexAd = make(R"({"ta": [0, 0, 320, 43], "itid": "0.5", "ucat": "no", "v": [
        {"t": "P"},
        7,
        {"t": "x"},
        {"f": [0, 0, 10, 10]},
        {"t": "l", "x": "Label", "fc": 1, "cav": false, "ut": "title"},
        {"t": "l", "x": "Red", "fco": [1, 0, 0, 1], "fc": 1, "fn": "No Such Font", "fs": 11, "cav": 1},
        {"t": "bg", "ia": 0.8},
        {"t": "bg"},
        {"t": "p", "p": [{"v": []}]}
    ]})",
        owner, &host);
    ASSERT_EQ(owner.loaded, 1);
    auto& container = flexAd->containerView();
    EXPECT_EQ(container.touchableArea(), (platform::Rect { 0, 0, 320, 48 })); // below 44 points: the bounds
    // "itid" is given as the string "0.5" and is read by its leading number.
    EXPECT_FLOAT_EQ(container.initialTouchIgnoreDuration(), 0.5f);
    EXPECT_FALSE(container.useCATransaction());
    auto& views = container.subviews();
    ASSERT_EQ(views.size(), 6u); // plain, two labels, two gradients, pages

    auto* plain = dynamic_cast<ZapriPlainView*>(views[0].ptr());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->frame(), platform::Rect());
    EXPECT_EQ(plain->backgroundColor(), platform::Color::clear());

    auto* label = dynamic_cast<ZapriLabelView*>(views[1].ptr());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textColor(), platform::Color::whiteColor()); // the secondary colour's default
    EXPECT_DOUBLE_EQ(label->font().pointSize(), 14);
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_DOUBLE_EQ(label->minimumFontSize(), 8);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->uiTag(), "title");
    EXPECT_EQ(label->containerView(), &container);

    auto* red = dynamic_cast<ZapriLabelView*>(views[2].ptr());
    ASSERT_TRUE(red);
    EXPECT_EQ(red->textColor(), platform::Color::fromRGBA(1, 0, 0, 1));
    EXPECT_DOUBLE_EQ(red->font().pointSize(), 11);
    EXPECT_EQ(container.clickAnimationView(), red); // the later "cav" wins

    auto* given = dynamic_cast<ZapriGradientView*>(views[3].ptr());
    ASSERT_TRUE(given);
    EXPECT_FLOAT_EQ(given->initialAlpha(), 0.8f);
    EXPECT_FLOAT_EQ(given->endPointY(), 0.8f);
    auto* defaults = dynamic_cast<ZapriGradientView*>(views[4].ptr());
    ASSERT_TRUE(defaults);
    EXPECT_FLOAT_EQ(defaults->initialAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(defaults->endPointY(), 0.4375f);
    EXPECT_EQ(defaults->baseGradientColor(), platform::Color::fromRGBA(0, 0, 1, 1)); // the host's
}

// "b" true gives the bevel defaults: width 0.5, radius 6.5, meeting point 0.5, dark white 0.4 and
// light white 0.937.
TEST_F(ZapriFlexAdTest, ImagesAndTheirBevels)
{
    FlexAdOwner owner;
    auto flexAd = make(R"({"$": {"logo": {"u": "{base}/static/iphone/ads/logo/icon.png"}, "text": {"u": "{base}/landing/text.html"}}, "v": [
        {"t": "i", "$": "logo", "b": true},
        {"t": "i", "$": "logo", "bw": 3},
        {"t": "i", "$": "text"},
        {"t": "i", "$": "missing"}
    ]})",
        owner);
    ASSERT_TRUE(runUntil([&] { return owner.loaded > 0; }));
    auto& views = flexAd->containerView().subviews();
    ASSERT_EQ(views.size(), 2u); // bytes that are not an image, and a missing asset, give no view
    auto* bevelled = dynamic_cast<ZapriImageView*>(views[0].ptr());
    ASSERT_TRUE(bevelled && bevelled->image());
    EXPECT_FLOAT_EQ(bevelled->bevelWidth(), 0.5f);
    EXPECT_FLOAT_EQ(bevelled->bevelRadius(), 6.5f);
    EXPECT_FLOAT_EQ(bevelled->bevelCornerMeetingPoint(), 0.5f);
    EXPECT_EQ(bevelled->bevelDarkColor(), platform::Color::white(0.4, 1));
    EXPECT_EQ(bevelled->bevelLightColor(), platform::Color::white(0.937, 1));
    auto* flat = dynamic_cast<ZapriImageView*>(views[1].ptr());
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->beveled());
    EXPECT_FLOAT_EQ(flat->bevelWidth(), 0); // "bw" without "b" has no effect
}

// The first ad asks its host once, and later ads reuse that answer, so the red host is never
// asked. After the reset an ad with no host gets the bluish-grey background shown and white
// primary text.
TEST_F(ZapriFlexAdTest, ColoursAreAskedOncePerProcess)
{
    ColourfulHost blue;
    blue.background = platform::Color::fromRGBA(0, 0, 1, 1);
    ColourfulHost red;
    red.background = platform::Color::fromRGBA(1, 0, 0, 1);
    FlexAdOwner first, second;
    auto one = make(R"({"v": [{"t": "bg"}]})", first, &blue);
    auto two = make(R"({"v": [{"t": "bg"}]})", second, &red);
    EXPECT_EQ(two->adBackgroundColor(), platform::Color::fromRGBA(0, 0, 1, 1));
    EXPECT_EQ(blue.asked, 1);
    EXPECT_EQ(red.asked, 0);

    ZapriFlexAd::resetColorsForTesting();
    FlexAdOwner third;
    auto plain = make(R"({"v": []})", third);
    EXPECT_EQ(plain->adBackgroundColor(), platform::Color::fromRGBA(0.443, 0.514, 0.631, 1.0));
    EXPECT_EQ(plain->primaryTextColor(), platform::Color::whiteColor());
}

// "ip" sets the initial page, and the content width is the frame width times the page count: 320 ×
// 3 = 960. All pages' views share one content view, each shifted by its page index times the page
// width. The label at x 5 on page 1 therefore sits at 325, and the dot at 200 sits at 520. Views
// inside pages keep the ad's container as their container view.
TEST_F(ZapriFlexAdTest, PagesHoldTheirEntriesViews)
{
    FlexAdOwner owner;
    auto flexAd = make(R"({"v": [
        {"t": "p", "f": [0, 0, 320, 48], "ip": 1, "p": [
            {"v": [{"t": "P", "f": [0, 0, 10, 10]}]},
            {"v": [{"t": "l", "x": "Second", "f": [5, 0, 100, 48]}, {"t": "P", "f": [200, 0, 10, 10], "ut": "dot"}]},
            {"v": []}
        ]},
        {"t": "p", "pr": "x"},
        {"t": "p", "pr": 5, "p": [{"v": []}]}
    ]})",
        owner);
    ASSERT_EQ(owner.loaded, 1);
    auto& views = flexAd->containerView().subviews();
    ASSERT_EQ(views.size(), 2u); // "pr" other than "s" gives no view; a number counts as "s"
    auto* pages = dynamic_cast<ZapriPagingScrollView*>(views[0].ptr());
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->initialPage(), 1u);
    EXPECT_EQ(pages->scrollView().contentSize(), (platform::Size { 960, 48 }));
    auto& content = pages->touchForwardingView()->subviews();
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[1]->frame().x(), 325); // the second entry's label, on page 1
    EXPECT_EQ(content[2]->frame().x(), 520);
    EXPECT_EQ(dynamic_cast<ZapriPlainView*>(content[2].ptr())->containerView(), &flexAd->containerView());
}
