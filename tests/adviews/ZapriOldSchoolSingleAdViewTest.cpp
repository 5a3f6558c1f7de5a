/*
 * Tests for the old-school single ad view: golden-image rendering of text and banner ads, the cap
 * on laid-out text, placement of the action icon, the static layout and tile geometry helpers,
 * tile bevel drawing, touch tracking with the highlight and stored records, the click pulse, and
 * drawing before an ad is ready. The fixture builds on AdClientTest, which provides the test
 * server, the clock and loadAd. showAd loads the next served ad and shows it in a view whose
 * clicks go to a recording host. Touch records are strings "phase,x,y,time", with coordinates
 * rounded and time counted from the view's first render.
 */
#include "adviews/ZapriOldSchoolSingleAdView.h"

#include "platform/base/String.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/FileSystem.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "tests/support/AdClientTestSupport.h"
#include "tests/support/Pixels.h"

#include <cairo.h>
#include <gtest/gtest.h>

using platform::RefPtr;

namespace zapri::testing {
namespace {

using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::test::matchesGolden;
using platform::test::pixels;

// Keeps one entry per click: null for a plain click, and the dictionary for a click with data.
class RecordingHost : public ZapriAdViewHost {
public:
    std::vector<RefPtr<platform::Dictionary>> clicks;
    void click(ZapriSingleAdView&) override { clicks.push_back(nullptr); }
    void clickWithData(ZapriSingleAdView&, platform::Dictionary* data) override { clicks.push_back(data); }
};

// Turns an array of strings into a vector; a value that is not an array gives an empty vector.
std::vector<std::string> lines(const platform::Value* value)
{
    std::vector<std::string> result;
    if (auto* list = platform::dynamicDowncast<platform::Array>(const_cast<platform::Value*>(value))) {
        for (auto* item : *list)
            result.emplace_back(platform::downcast<platform::String>(*item).utf8());
    }
    return result;
}

class ZapriOldSchoolSingleAdViewTest : public AdClientTest {
protected:
    void TearDown() override
    {
        // The screen goes first because it holds the window, and the views and the ad are dropped
        // before the base fixture tears down the server and clock.
        m_screen.reset();
        m_window = nullptr;
        m_view = nullptr;
        m_ad = nullptr;
        AdClientTest::TearDown();
    }

    // Loads the ad the server serves next and shows it in a 320 x 48 view
    // of a window of the same size.
    void showAd(std::vector<std::string> sequence)
    {
        m_server.setAdSequence(std::move(sequence));
        m_ad = loadAd(m_host, m_owner);
        // On failure the ad's description is printed to show why it is not ready.
        ASSERT_TRUE(m_ad->readyForDisplay()) << m_ad->description();
        m_window = platform::Window::create({ 0, 0, 320, 48 });
        m_view = ZapriOldSchoolSingleAdView::create({ 0, 0, 320, 48 });
        m_view->setAd(m_ad);
        m_view->setController(&m_recorder);
        m_window->addSubview(*m_view);
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }

    // A text ad with the reference ad's icon and action, served as "name".
    void addTextAd(const std::string& name, const std::string& text)
    {
        auto ad = platform::MutableDictionary::create();
        ad->setObject(platform::String::create(text), "text");
        ad->setObject(platform::String::create("url"), "6");
        ad->setObject(platform::String::create("/static/iphone/ads/text/icon.png"), "204");
        ad->setObject(platform::String::create("{base}/jsonp/click?ad=" + name), "jsonp_url");
        // The server serves this reply when the name comes up in the ad sequence.
        m_server.setAd(name, ad);
    }

    TestHostDelegate m_host;
    TestAdDelegate m_owner;
    RecordingHost m_recorder;
    RefPtr<ZapriAd> m_ad;
    RefPtr<platform::Window> m_window;
    RefPtr<ZapriOldSchoolSingleAdView> m_view;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

TEST_F(ZapriOldSchoolSingleAdViewTest, TextAdWithIconAndBadge)
{
    // One line of text leaves room for the badge.
    addTextAd("short", "Tap for the Zapri landing page");
    showAd({ "short" });
    ASSERT_EQ(m_ad->medium(), ZapriAd::TextAdWithIcon);
    // The first-render date is unset until the first snapshot draws the view, and then equals the
    // clock's current time.
    EXPECT_FALSE(m_view->dateOfFirstRender());
    EXPECT_TRUE(matchesGolden(m_screen->snapshot(), "oldschool-text-ad"));
    ASSERT_TRUE(m_view->dateOfFirstRender());
    EXPECT_DOUBLE_EQ(m_view->dateOfFirstRender()->timeIntervalSince1970(), m_clock.now());
    // A text ad does not ask for its pixels.
    EXPECT_FALSE(m_ad->accountingPixelLoaded());
}

TEST_F(ZapriOldSchoolSingleAdViewTest, TextTooLongForTheBadge)
{
    // Two lines or more: the text alone, centred on its own height.
    addTextAd("long", "A much longer text for the reference ad, which wraps onto more lines than the badge leaves room for");
    showAd({ "long" });
    EXPECT_TRUE(matchesGolden(m_screen->snapshot(), "oldschool-long-text-ad"));
}

// A text of any length is laid out only up to the cap, cut at a character
// boundary, and looks like the text cut there.
TEST_F(ZapriOldSchoolSingleAdViewTest, LongTextIsLaidOutOnlyUpToTheCap)
{
    // cap - 1 'x' bytes followed by the two-byte é, so the é starts at byte cap - 1 and ends at
    // byte cap; cutting at the cap would split it.
    std::string cut(ZapriOldSchoolSingleAdView::maximumLaidOutTextLength - 1, 'x');
    cut += "\xC3\xA9"; // an é across the cap
    // 64 KiB of extra text checks that everything past the cap is never laid out.
    addTextAd("long", cut + std::string(64 * 1024, 'y'));
    showAd({ "long" });
    auto longPicture = m_screen->snapshot();
    // The layout stops before the split character, at cap - 1 bytes.
    EXPECT_EQ(m_view->laidOutTextLength(), ZapriOldSchoolSingleAdView::maximumLaidOutTextLength - 1);

    // Removing the two é bytes leaves exactly the cap - 1 'x' characters that were laid out.
    addTextAd("cut", cut.substr(0, cut.size() - 2));
    m_server.setAdSequence({ "cut" });
    // A separate owner is used for the second load.
    TestAdDelegate owner;
    auto shorter = loadAd(m_host, owner);
    ASSERT_TRUE(shorter->readyForDisplay());
    m_view->setAd(shorter);
    // The capped long text and the pre-cut text must draw identical pixels.
    EXPECT_EQ(platform::test::pixels(*m_screen->snapshot()), platform::test::pixels(*longPicture));
}

TEST_F(ZapriOldSchoolSingleAdViewTest, BannerImageAdIsOnlyItsPicture)
{
    showAd({ "banner" });
    ASSERT_EQ(m_ad->medium(), ZapriAd::BannerImageAd);
    EXPECT_TRUE(matchesGolden(m_screen->snapshot(), "oldschool-banner-ad"));
    // Unlike a text ad, a banner loads its accounting pixel.
    EXPECT_TRUE(m_ad->accountingPixelLoaded());
}

TEST_F(ZapriOldSchoolSingleAdViewTest, ActionIconAtTheRightIsTheClickAnimationView)
{
    showAd({ "text" });
    Image* icon = m_ad->actionImage();
    ASSERT_TRUE(icon);
    RefPtr<platform::View> view = m_view->clickAnimationView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), m_view.get());
    EXPECT_STREQ(view->className(), "ImageView");
    EXPECT_EQ(static_cast<platform::ImageView*>(view.get())->image(), icon);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    double iw = icon->width(), ih = icon->height();
    // The icon sits at its own size, 4 points from the right edge and centred vertically.
    EXPECT_EQ(view->frame(), Rect(320 - 4.0 - iw, (48 - ih) / 2, iw, ih));

    // A new icon replaces the old one.
    auto other = Image::create(20, 10);
    // A 20 x 10 icon gives x = 320 - 4 - 20 = 296 and y = (48 - 10) / 2 = 19. The old image view
    // leaves the hierarchy, so the view has only one subview.
    m_view->setActionIcon(other.ptr());
    EXPECT_FALSE(view->superview());
    EXPECT_EQ(m_view->clickAnimationView()->frame(), Rect(296, 19, 20, 10));
    EXPECT_EQ(m_view->subviews().size(), 1u);
}

TEST(ZapriOldSchoolLayout, BadgeOnlyUpToTwentyFourPointsOfText)
{
    Size view { 320, 48 };
    // The column runs from x 53 to 268; the text is 150 x 24 and the badge 60 x 11.
    auto withBadge = ZapriOldSchoolSingleAdView::layoutTextColumn(view, 53, 268, { 150, 24.0 }, { 60, 11 });
    EXPECT_TRUE(withBadge.showsBadge);
    // Block of 4 + 24 + 11 = 39 points, centred.
    EXPECT_EQ(withBadge.textRect, Rect(53, 4.5, 150, 24));
    // Right-aligned to the column, not to the text.
    EXPECT_EQ(withBadge.badgeRect, Rect(208, 32.5, 60, 11));

    // Half a point over 24 drops the badge; the text alone is centred at (48 - 24.5) / 2 = 11.75.
    auto without = ZapriOldSchoolSingleAdView::layoutTextColumn(view, 53, 268, { 150, 24.5 }, { 60, 11 });
    EXPECT_FALSE(without.showsBadge);
    EXPECT_EQ(without.textRect, Rect(53, 11.75, 150, 24.5));
}

TEST(ZapriOldSchoolTiles, Geometry)
{
    auto image = Image::create(38, 38);
    // A 38-point image grows by one point in each direction with its bevels.
    EXPECT_EQ(ZapriOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(image), Size(39, 39));
    EXPECT_EQ(ZapriOldSchoolSingleAdView::rectForTileImage(image, { 0, 0, 320, 48 }), Rect(6.0, 4.5, 39, 39));
    // The tile keeps x 6 and is centred on the rect's height ((60 - 39) / 2 = 10.5) but ignores
    // the rect's origin.
    EXPECT_EQ(ZapriOldSchoolSingleAdView::rectForTileImage(image, { 100, 200, 50, 60 }), Rect(6.0, 10.5, 39, 39));
}

TEST(ZapriOldSchoolTiles, BevelsDarkAtTopLeftAndLightAtBottomRight)
{
    // A mid-grey tile on a transparent context: the image fills the inside,
    // the bevel lines sit on its edges.
    auto tile = Image::create(20, 20);
    // Paints the tile mid-grey straight onto its cairo surface, so its inside reads 128.
    cairo_t* cairo = cairo_create(tile->surface());
    cairo_set_source_rgb(cairo, 0.5, 0.5, 0.5);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    // Scale 4, so point (x, y) maps to pixel (4x, 4y) in the lambda below.
    auto context = platform::GraphicsContext::createImageContext({ 30, 30 }, 4.0);
    ZapriOldSchoolSingleAdView::drawTileImage(*context, tile, { 2, 2, 99, 99 });
    auto drawn = context->makeImage();
    auto all = pixels(drawn);
    auto grey = [&](double x, double y) {
        uint32_t pixel = all[size_t(y * 4) * drawn->width() + size_t(x * 4)];
        // Only the lowest byte, one colour channel, is read; 0.4 × 255 = 102 and 0.937 × 255 ≈
        // 239.
        return int(pixel & 0xFF);
    };
    EXPECT_NEAR(grey(12, 12), 128, 2);
    // Top and left edges dark (white 0.4), bottom and right light (0.937).
    EXPECT_NEAR(grey(12, 2.3), 102, 3);
    EXPECT_NEAR(grey(2.3, 12), 102, 3);
    EXPECT_NEAR(grey(12, 22.7), 239, 3);
    EXPECT_NEAR(grey(22.7, 12), 239, 3);
    // Outside the rounded corner nothing is drawn.
    EXPECT_EQ(all[size_t(2.2 * 4) * drawn->width() + size_t(2.2 * 4)], 0u);
}

TEST_F(ZapriOldSchoolSingleAdViewTest, TouchMovingOutAndEndingOutsideSendsNoClick)
{
    showAd({ "text" });
    m_screen->snapshot();
    m_clock.advance(1.5);
    // Fractional coordinates are recorded rounded: (100.4, 20.6) becomes "100,21".
    m_screen->touchDown({ 100.4, 20.6 });
    EXPECT_TRUE(m_view->touched());
    ASSERT_TRUE(m_view->highlightView());
    EXPECT_EQ(m_view->highlightView()->superview(), m_view.get());

    // y 60 is below the 48-point view, so the highlight state drops; at y 47 it is back inside.
    m_screen->touchMove({ 100, 60 });
    EXPECT_FALSE(m_view->touched());
    m_screen->touchMove({ 100, 47 });
    EXPECT_TRUE(m_view->touched());
    m_clock.advance(0.25);
    // x 320 is on the right edge, outside the bounds, so lifting there sends no click but still
    // stores an up record.
    m_screen->touchUp({ 320, 30 });
    EXPECT_FALSE(m_view->touched());
    EXPECT_FALSE(m_view->highlightView()->superview());
    EXPECT_TRUE(m_recorder.clicks.empty());
    EXPECT_EQ(lines(m_view->storedTouches()), std::vector<std::string>({ "0,100,21,1.500000", "1,320,30,1.750000" }));

    // The next click sends all four records and starts a new list.
    m_clock.advance(1.0);
    m_screen->tap({ 10, 10 });
    ASSERT_EQ(m_recorder.clicks.size(), 1u);
    ASSERT_TRUE(m_recorder.clicks[0]);
    EXPECT_EQ(m_recorder.clicks[0]->count(), 1u);
    EXPECT_EQ(lines(m_recorder.clicks[0]->objectForKey("interactions")),
        std::vector<std::string>({ "0,100,21,1.500000", "1,320,30,1.750000", "0,10,10,2.750000", "1,10,10,2.750000" }));
    EXPECT_FALSE(m_view->storedTouches());
}

TEST_F(ZapriOldSchoolSingleAdViewTest, CancelledTouchHidesTheHighlightAndKeepsTheRecords)
{
    showAd({ "text" });
    // Before the first draw, times are zero.
    m_screen->touchDown({ 5, 5 });
    EXPECT_TRUE(m_view->touched());
    // A cancel stores no record of its own; only the touch-down remains.
    m_screen->touchCancel();
    EXPECT_FALSE(m_view->touched());
    EXPECT_EQ(lines(m_view->storedTouches()), std::vector<std::string>({ "0,5,5,0.000000" }));
    EXPECT_TRUE(m_recorder.clicks.empty());
}

TEST_F(ZapriOldSchoolSingleAdViewTest, ClickOnTheIconPulsesIt)
{
    showAd({ "text" });
    // Checks the click sequence: the pulse on the icon, a spinner centred on the icon by 0.8 s,
    // and after restoring, the spinner gone and interaction enabled again.
    m_view->animateForClick();
    auto* icon = m_view->clickAnimationView();
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->layer().animationForKey(ZapriSingleAdView::pulseAnimationKey));
    m_clock.advance(0.8);
    ASSERT_TRUE(m_view->spinner());
    EXPECT_EQ(m_view->spinner()->superview(), m_view.get());
    Rect frame = icon->frame();
    EXPECT_EQ(m_view->spinner()->center(), Point(frame.midX(), frame.midY()));
    m_view->restoreAdAfterClickAnimation();
    m_clock.advance(0.3);
    EXPECT_FALSE(m_view->spinner());
    EXPECT_TRUE(m_view->isUserInteractionEnabled());
}

TEST_F(ZapriOldSchoolSingleAdViewTest, DrawsNothingBeforeTheAdIsReady)
{
    // An ad that is only created and never loaded, so it is not ready for display.
    auto ad = ZapriAd::initWithAdFormat(0);
    auto view = ZapriOldSchoolSingleAdView::create({ 0, 0, 320, 48 });
    view->setAd(ad);
    auto context = platform::GraphicsContext::createImageContext({ 320, 48 });
    view->drawRect(*context, view->bounds());
    EXPECT_FALSE(view->dateOfFirstRender());
    for (uint32_t pixel : pixels(context->makeImage()))
        ASSERT_EQ(pixel, 0u);
    // Without a first render, the interval since it is 0.
    EXPECT_EQ(view->timeIntervalSinceFirstRender(), 0.0);
}

} // namespace
} // namespace zapri::testing
