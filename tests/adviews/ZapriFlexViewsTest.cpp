/*
 * Tests for the flex ad views: bevelled images, gradient views, touch recording and click
 * reporting by the flex container, animation start at the first draw, and the paging scroll view's
 * indicator and scroll records. Drawing tests render one view alone into an image context and
 * compare single pixels, with a small tolerance where edges are antialiased. Container tests use a
 * 320 x 48 window holding a container with a tagged label and a tagged gradient. Time comes from a
 * manual clock installed as the current clock, taps are fed through a headless screen, and a
 * recording host collects what the container reports on a click. The paging tests reuse that
 * fixture and add a paging view to the same container.
 */
#include "adviews/ZapriFlexAdContainerView.h"
#include "adviews/ZapriFlexLeafViews.h"
#include "adviews/ZapriPagingScrollView.h"
#include "platform/base/String.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zapri {
namespace {

using platform::Color;
using platform::Rect;
using platform::RefPtr;
using platform::test::pixelAt;

// Host that keeps one entry per click so tests can count both kinds; a plain click stores null,
// and a click with data keeps the dictionary so its "interactions" can be inspected.
class RecordingHost : public ZapriAdViewHost {
public:
    std::vector<RefPtr<platform::Dictionary>> clicks;
    void click(ZapriSingleAdView&) override { clicks.push_back(nullptr); }
    void clickWithData(ZapriSingleAdView&, platform::Dictionary* data) override { clicks.push_back(data); }
};

// Fills the whole image context with one colour, giving image content whose every pixel is known.
platform::Ref<platform::Image> solidImage(int width, int height, Color color)
{
    auto context = platform::GraphicsContext::createImageContext({ double(width), double(height) });
    context->setFillColor(color);
    context->fillRect({ 0, 0, double(width), double(height) });
    return context->makeImage();
}

// The view drawn alone on a transparent picture of its size.
platform::Ref<platform::Image> drawn(platform::View& view)
{
    auto context = platform::GraphicsContext::createImageContext(view.bounds().size);
    view.drawRect(*context, view.bounds());
    return context->makeImage();
}

// Builds an opaque ARGB pixel with equal red, green and blue channels; for example white 0.4 gives
// lround(102.0) = 102 = 0x66, so 0xFF666666.
uint32_t grey(double white)
{
    auto level = uint32_t(std::lround(white * 255));
    return 0xFF000000u | level << 16 | level << 8 | level;
}

// Compares all four bytes, alpha included, and allows a difference of up to 3 levels per channel,
// which absorbs rounding and antialiasing at bevel edges.
bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 3)
            return false;
    }
    return true;
}

// Bevel width 2 and radius 4 on a 50 x 50 view holding a 10 x 10 red image, so the image is scaled
// into the inset square.
TEST(ZapriImageView, BevelGeometry)
{
    auto view = ZapriImageView::create({ 0, 0, 50, 50 });
    view->setImage(solidImage(10, 10, Color::fromRGBA(1, 0, 0, 1)));
    view->setBeveled(true);
    view->setBevelWidth(2);
    view->setBevelRadius(4);
    view->setBevelCornerMeetingPoint(0.5);
    view->setBevelDarkColor(Color::white(0.4, 1));
    view->setBevelLightColor(Color::white(0.937, 1));
    auto picture = drawn(*view);
    // The image fills (2, 2)-(48, 48); the bevel lines run along x = 1,
    // y = 1 (dark) and x = 49, y = 49 (light), two points wide.
    EXPECT_EQ(pixelAt(*picture, 25, 25), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*picture, 2, 25), 0xFFFF0000u);
    // x = 0 lies inside the two-point-wide dark line centred on x = 1.
    EXPECT_TRUE(near(pixelAt(*picture, 0, 25), grey(0.4)));
    EXPECT_TRUE(near(pixelAt(*picture, 25, 1), grey(0.4)));
    EXPECT_TRUE(near(pixelAt(*picture, 49, 25), grey(0.937)));
    EXPECT_TRUE(near(pixelAt(*picture, 25, 48), grey(0.937)));
    // The image's corners are cut with a radius of 6.
    EXPECT_NE(pixelAt(*picture, 3, 3), 0xFFFF0000u);

    view->setBeveled(false);
    // Unbevelled, the image is scaled over the whole bounds, so even the corner pixel (0, 0) is
    // red.
    EXPECT_EQ(pixelAt(*drawn(*view), 0, 0), 0xFFFF0000u); // unbevelled: the whole bounds
}

// The meeting point sets where along the two mixed corners (top-right and bottom-left) the dark
// and light shades meet. With 0 and with 0.5 both sample points fall on the same side of the
// meeting, and with 1 both swap.
TEST(ZapriImageView, CornerMeetingPointSharesTheCorners)
{
    struct Case {
        double meetingPoint;
        double topRightShade; // at 15/8 pi on the top-right corner
        double bottomLeftShade; // at 7/8 pi on the bottom-left corner
    };
    const Case cases[] = { { 0, 0.937, 0.4 }, { 1, 0.4, 0.937 }, { 0.5, 0.937, 0.4 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.meetingPoint);
        auto view = ZapriImageView::create({ 0, 0, 100, 100 });
        view->setBeveled(true);
        view->setBevelWidth(4);
        view->setBevelRadius(20);
        view->setBevelCornerMeetingPoint(c.meetingPoint);
        view->setBevelDarkColor(Color::white(0.4, 1));
        view->setBevelLightColor(Color::white(0.937, 1));
        auto picture = drawn(*view);
        // Line corners: centres (78, 22) and (22, 78), radius 20.
        double a = 15 * M_PI / 8, b = 7 * M_PI / 8;
        // Worked point: cos(15π/8) ≈ 0.924 and sin ≈ -0.383 give (78 + 18.48, 22 - 7.65),
        // truncated to pixel (96, 14) on the top-right arc.
        EXPECT_TRUE(near(pixelAt(*picture, int(78 + 20 * std::cos(a)), int(22 + 20 * std::sin(a))), grey(c.topRightShade)));
        // cos(7π/8) ≈ -0.924 and sin ≈ 0.383 give (22 - 18.48, 78 + 7.65), truncated to pixel (3,
        // 85) on the bottom-left arc.
        EXPECT_TRUE(near(pixelAt(*picture, int(22 + 20 * std::cos(b)), int(78 + 20 * std::sin(b))), grey(c.bottomLeftShade)));
    }
}

// Opaque blue base with an initial alpha of 0.5; the end point is a fraction of the height at
// which the gradient reaches the base colour.
TEST(ZapriGradientView, RunsFromTheInitialAlphaToTheBaseColourAtItsEndPoint)
{
    Color base = Color::fromRGBA(0, 0, 1, 1);
    for (double endPointY : { 0.5, 1.0 }) {
        SCOPED_TRACE(endPointY);
        auto view = ZapriGradientView::create({ 0, 0, 40, 100 }, base, 0.5, float(endPointY));
        auto picture = drawn(*view);
        EXPECT_TRUE(near(pixelAt(*picture, 20, 0), 0xFF7F7FFFu)); // half blue over white
        EXPECT_TRUE(near(pixelAt(*picture, 20, 99), 0xFF0000FFu)); // (nearly) pure blue at the bottom
        // With the end point at 0.5, row 75 lies past the end and is exactly blue; with 1.0 it is
        // still blending, so it is not exact.
        bool pureAtThreeQuarters = pixelAt(*picture, 20, 75) == 0xFF0000FFu;
        EXPECT_EQ(pureAtThreeQuarters, endPointY == 0.5);
    }
}

// The label gets the container as its container view, so its touch times count from the
// container's first render. The gradient, tagged "background", sits at x 200 to check that
// gradients never report.
class ZapriFlexContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is installed before any view exists, so every timestamp in these tests is read
        // from m_clock.
        platform::Clock::setCurrent(&m_clock);
        m_window = platform::Window::create({ 0, 0, 320, 48 });
        m_container = ZapriFlexAdContainerView::create({ 0, 0, 320, 48 });
        m_container->setController(&m_host);
        m_window->addSubview(*m_container);
        m_label = ZapriLabelView::create({ 10, 0, 100, 48 });
        m_label->setUiTag("label");
        m_label->setContainerView(m_container.get());
        m_container->addSubview(*m_label);
        m_gradient = ZapriGradientView::create({ 200, 0, 120, 48 }, Color::fromRGBA(0, 0, 1, 1), 0.5, 0.5);
        m_gradient->setUiTag("background");
        m_container->addSubview(*m_gradient);
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }
    void TearDown() override
    {
        // The screen, which drives the window, is released while the manual clock is still the
        // current one.
        m_screen.reset();
        platform::Clock::setCurrent(nullptr);
    }

    platform::ManualClock m_clock;
    RecordingHost m_host;
    RefPtr<platform::Window> m_window;
    RefPtr<ZapriFlexAdContainerView> m_container;
    RefPtr<ZapriLabelView> m_label;
    RefPtr<ZapriGradientView> m_gradient;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

TEST_F(ZapriFlexContainerTest, TouchesCountInsideTheAreaAfterTheIgnoreDuration)
{
    // A full-size touchable area and a one-second ignore window measured from the first draw.
    m_container->setTouchableArea({ 0, 0, 320, 48 });
    m_container->setInitialTouchIgnoreDuration(1.0f);
    m_screen->snapshot(); // the first draw
    m_clock.advance(1.0);
    // A tap exactly 1.0 s after the first draw is ignored, so only times strictly past the
    // duration count.
    m_screen->tap({ 50, 24 }); // exactly at the ignore duration: ignored
    EXPECT_TRUE(m_host.clicks.empty());
    EXPECT_FALSE(m_container->storedTouches());
    // A tap is a down and an up, so the label holds two records even though the container ignored
    // the tap.
    EXPECT_EQ(m_label->storedTouches()->count(), 2u); // the label records whatever reaches it

    // At 1.5 s the second tap counts. The click data keys each reporting view by its ui tag, plus
    // "container".
    m_clock.advance(0.5);
    m_screen->tap({ 50, 24 });
    ASSERT_EQ(m_host.clicks.size(), 1u);
    auto* interactions = m_host.clicks[0]->objectForKey<platform::Dictionary>("interactions");
    ASSERT_TRUE(interactions);
    EXPECT_TRUE(interactions->objectForKey("container"));
    EXPECT_TRUE(interactions->objectForKey("label"));
    EXPECT_FALSE(interactions->objectForKey("background")); // a gradient never reports
    auto* labelTouches = platform::downcast<platform::Dictionary>(*interactions->objectForKey("label")).objectForKey<platform::Array>("touches");
    ASSERT_TRUE(labelTouches);
    // The label keeps all four records, those of the ignored tap included.
    EXPECT_EQ(labelTouches->count(), 4u); // both taps, in the label's own coordinates
    // Record 2 is the second tap's touch-down, as "phase,x,y,time": screen x 50 minus the label's
    // x 10 gives 40, at 1.5 s after the first render.
    EXPECT_EQ(platform::downcast<platform::String>((*labelTouches)[2]).utf8(), "0,40,24,1.500000");
}

// Without setTouchableArea the area is empty, so even a tap 5 s after the first draw sends no
// click.
TEST_F(ZapriFlexContainerTest, TheDefaultZeroAreaNeverClicks)
{
    m_screen->snapshot();
    m_clock.advance(5);
    m_screen->tap({ 50, 24 });
    EXPECT_TRUE(m_host.clicks.empty());
}

TEST_F(ZapriFlexContainerTest, ALabelWithoutContainerRecordsTimeZero)
{
    // This label never gets setContainerView, so it has no first-render time to measure from and
    // records 0 although 2 s have passed.
    auto label = ZapriLabelView::create({ 0, 0, 100, 48 });
    m_container->addSubview(*label);
    m_screen->snapshot();
    m_clock.advance(2);
    m_screen->tap({ 20, 10 });
    ASSERT_TRUE(label->storedTouches());
    EXPECT_EQ(platform::downcast<platform::String>((*label->storedTouches())[0]).utf8(), "0,20,10,0.000000");
}

// Checks that an animation set before the first draw is not yet on the layer, is added by the
// first draw, and is not restarted or re-dated by later draws.
TEST_F(ZapriFlexContainerTest, AnimationsStartOnceAtTheFirstDraw)
{
    auto fade = platform::BasicAnimation::create("opacity");
    fade->setDuration(10);
    m_label->setAnimation(fade.ptr());
    EXPECT_TRUE(m_label->layer().animationKeys().empty());
    m_screen->snapshot();
    ASSERT_EQ(m_label->layer().animationKeys().size(), 1u);
    double firstRender = m_container->dateOfFirstRender()->timeIntervalSince1970();
    // The animation is stored on the layer under the empty key.
    double begin = m_label->layer().animationForKey("")->beginTime();
    m_clock.advance(1);
    m_screen->snapshot();
    EXPECT_EQ(m_container->dateOfFirstRender()->timeIntervalSince1970(), firstRender);
    EXPECT_EQ(m_label->layer().animationForKey("")->beginTime(), begin);
}

// With an explicit transaction the first draw starts every animation of
// the tree at one time, however long the walk takes; without one each
// starts when its view is reached.
TEST_F(ZapriFlexContainerTest, OneTransactionStartsTheAnimationsTogether)
{
    // A view that takes a tenth of a second to appear, before the label.
    class SlowView final : public ZapriFlexTouchRecordingView<platform::View> {
    public:
        // Touch-recording view whose appearance advances the shared clock by 0.1 s, so anything
        // reached later in the same walk sees a later time.
        SlowView(platform::ManualClock& clock)
            : ZapriFlexTouchRecordingView({ 0, 0, 10, 10 })
            , m_clock(clock)
        {
        }
        void viewDidAppear() override
        {
            // The base call runs first, so the slow view's own animation still starts before the
            // clock moves.
            ZapriFlexTouchRecordingView::viewDidAppear();
            m_clock.advance(0.1);
        }

    private:
        platform::ManualClock& m_clock;
    };
    for (bool useTransaction : { true, false }) {
        SCOPED_TRACE(useTransaction);
        // Each configuration needs a fresh tree, so the fixture is rebuilt by hand. On the first
        // pass this replaces what gtest's own SetUp built, and the explicit TearDown matches it.
        SetUp();
        auto slow = platform::adoptRef(*new SlowView(m_clock));
        // Index 0 places the slow view before the label, so the walk reaches it first.
        m_container->insertSubview(slow, 0);
        for (platform::View* view : { static_cast<platform::View*>(slow.ptr()), static_cast<platform::View*>(m_label.get()) }) {
            auto fade = platform::BasicAnimation::create("opacity");
            fade->setDuration(10);
            // Both views expose setAnimation through the flex protocol, whatever their concrete
            // type.
            dynamic_cast<ZapriFlexAdViewProtocol&>(*view).setAnimation(fade.ptr());
        }
        m_container->setUseCATransaction(useTransaction);
        // The time before the draw; the slow view's animation always starts here, because it
        // appears before it advances the clock.
        double drawn = m_clock.monotonicTime();
        m_screen->snapshot();
        EXPECT_EQ(slow->layer().animationForKey("")->beginTime(), drawn);
        // With a transaction the label shares the slow view's start; without one it starts 0.1 s
        // later, after the slow view moved the clock.
        EXPECT_NEAR(m_label->layer().animationForKey("")->beginTime(), useTransaction ? drawn : drawn + 0.1, 1e-9);
        TearDown();
    }
}

} // namespace
} // namespace zapri

namespace zapri {
namespace {

// Reuses the container fixture, so the paging view sits in the same clock-driven 320 x 48
// container.
class ZapriPagingScrollViewTest : public ZapriFlexContainerTest { };

TEST_F(ZapriPagingScrollViewTest, PagesIndicatorAndScrollRecords)
{
    // The last argument is the page shown on first appearance, here page 2 of the three set next.
    auto pages = ZapriPagingScrollView::create({ 0, 0, 320, 48 }, 2);
    pages->setNumberOfPages(3, m_container.get());
    pages->setContainerView(m_container.get());
    m_container->addSubview(*pages);
    m_container->setTouchableArea({ 0, 0, 320, 48 });
    // The indicator: 12 points high at the bottom, centred, at 70 % and 35 %.
    auto* indicator = pages->pageControl();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->bounds().height(), 12);
    EXPECT_DOUBLE_EQ(indicator->center().y, 42);
    EXPECT_DOUBLE_EQ(indicator->center().x, 160);
    EXPECT_DOUBLE_EQ(indicator->alpha(), 0.35);
    EXPECT_EQ(indicator->transform(), platform::AffineTransform::scale(0.7, 0.7));

    m_screen->snapshot(); // first appearance: to page 2, not recorded
    // Page 2 at a page width of 320 gives an offset of 2 × 320 = 640.
    EXPECT_EQ(pages->scrollView().contentOffset().x, 640);
    // Scrolling to the initial page on first appearance is not a user scroll, so nothing is
    // stored.
    EXPECT_EQ(pages->storedScrolls().count(), 0u);
    // Bright, then fading to 35 % over a second.
    EXPECT_NEAR(indicator->layer().presentationValues(m_clock.monotonicTime()).opacity, 1.0, 1e-9);
    EXPECT_NEAR(indicator->layer().presentationValues(m_clock.monotonicTime() + 1.0).opacity, 0.35, 1e-9);
    auto history = pages->userInteractionHistory();
    // The history exists even when no interaction has happened yet.
    ASSERT_TRUE(history); // a list, present even when empty

    // Dragging back past half a page records page 1 at that moment.
    m_clock.advance(2);
    // The drag moves 50 points (offset 590, still nearest page 2, so no record) and then 170
    // points in total (offset 640 - 170 = 470, 470 / 320 ≈ 1.47, nearest page 1), which stores one
    // record.
    m_screen->touchDown({ 100, 24 });
    m_screen->touchMove({ 150, 24 });
    m_screen->touchMove({ 270, 24 });
    ASSERT_EQ(pages->storedScrolls().count(), 1u);
    // A scroll record is "page,time", with the time counted from the first render: 2 s.
    EXPECT_EQ(platform::downcast<platform::String>(pages->storedScrolls()[0]).utf8(), "1,2.000000");
    m_screen->touchUp({ 270, 24 });
}

TEST_F(ZapriPagingScrollViewTest, ASinglePageHidesTheIndicatorAndTapsReachTheContainer)
{
    // One page starting at page 0, so the indicator hides itself.
    auto pages = ZapriPagingScrollView::create({ 0, 0, 320, 48 }, 0);
    pages->setNumberOfPages(1, m_container.get());
    m_container->addSubview(*pages);
    m_container->setTouchableArea({ 0, 0, 320, 48 });
    EXPECT_EQ(pages->pageControl()->hidesForSinglePage(), platform::HidesForSinglePage::Yes);
    m_screen->snapshot();
    m_clock.advance(1);
    m_screen->tap({ 160, 24 });
    // The scroll view delays touches meant for its content, so the clock is moved past that delay
    // and pending run-loop work is run before the click can arrive.
    m_clock.advance(0.5); // the scroll view holds content touches briefly
    platform::RunLoop::main().runPending();
    ASSERT_EQ(m_host.clicks.size(), 1u);
    auto* interactions = m_host.clicks[0]->objectForKey<platform::Dictionary>("interactions");
    ASSERT_TRUE(interactions);
    // The scroll list is reported under "scroll" even when empty, next to the container's own
    // entry.
    EXPECT_TRUE(interactions->objectForKey<platform::Array>("scroll")); // its list, empty
    EXPECT_TRUE(interactions->objectForKey("container"));
}

// Offsets whose page number is infinite or beyond any integer must neither record a scroll nor
// move the indicator.
TEST_F(ZapriPagingScrollViewTest, OffsetsBeyondAnyPageChangeNoPage)
{
    struct Case {
        double width;
        double offset;
    };
    const Case cases[] = {
        { INFINITY, 0 }, // no number of pages at all
        { 320, 1e300 }, // a page number past any integer
        { 320, -1e300 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        auto pages = ZapriPagingScrollView::create({ 0, 0, c.width, 48 }, 0);
        pages->setNumberOfPages(3, m_container.get());
        m_container->addSubview(*pages);
        m_screen->snapshot();
        pages->scrollView().setContentOffset({ c.offset, 0 });
        EXPECT_EQ(pages->storedScrolls().count(), 0u);
        EXPECT_EQ(pages->pageControl()->currentPage(), 0u);
        // Each case's view is removed so the next one is the container's only paging view.
        pages->removeFromSuperview();
    }
}

} // namespace
} // namespace zapri
