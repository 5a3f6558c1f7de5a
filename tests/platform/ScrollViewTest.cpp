/*
 * Drives a ScrollView through a HeadlessScreen with simulated touches and a ManualClock, so each
 * touch delay, drag speed and glide depends on how far a test advances the clock. The fixture puts
 * three coloured 300-point pages and a TouchRecorder inside the scroll view and a
 * RecordingDelegate on it; tests check content offsets, the order of delegate messages, snapshot
 * pixels and which touch phases reach content subviews. Screen points are window points and the
 * scroll view sits 10 points in, so content x is window x minus 10 plus the content offset, and
 * the furthest offset is 900 minus 300, that is 600.
 */
#include "platform/ui/controls/ScrollView.h"

#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

using platform::test::pixelAt;

// Logs each delegate message by name and every offset reported while scrolling;
// deceleratingWhileScrolling becomes true if any scroll report arrives mid-glide.
class RecordingDelegate : public ScrollViewDelegate {
public:
    std::vector<std::string> messages;
    int scrolls { 0 };
    std::vector<Point> offsets;
    bool deceleratingWhileScrolling { false };

    void scrollViewDidScroll(ScrollView& view) override
    {
        ++scrolls;
        offsets.push_back(view.contentOffset());
        deceleratingWhileScrolling |= view.isDecelerating();
    }
    void scrollViewWillBeginDragging(ScrollView&) override { messages.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, WillDecelerate decelerate) override
    {
        messages.push_back(decelerate == WillDecelerate::Yes ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { messages.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { messages.push_back("didEndScrollingAnimation"); }
};

// A content view that only logs the touch phases it receives, so tests can tell held-back,
// delivered and cancelled touches apart.
class TouchRecorder : public View {
public:
    static Ref<TouchRecorder> create(Rect frame) { return adoptRef(*new TouchRecorder(frame)); }
    std::vector<std::string> events;
    void touchesBegan(const TouchSet&, Event&) override { events.push_back("began"); }
    void touchesMoved(const TouchSet&, Event&) override { events.push_back("moved"); }
    void touchesEnded(const TouchSet&, Event&) override { events.push_back("ended"); }
    void touchesCancelled(const TouchSet&, Event&) override { events.push_back("cancelled"); }

private:
    explicit TouchRecorder(Rect frame)
        : View(frame)
    {
    }
};

// Pixels as 0xAARRGGBB, all opaque.
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t green = 0xFF00FF00u;
constexpr uint32_t blue = 0xFF0000FFu;

// A 300 x 100 scroll view at (10, 10) of a 320 x 480 window, with three
// pages of 300 x 100: red, green and blue, and a touch recorder on the
// middle of the first page.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setCurrent(&m_clock);
        m_scrollView->setContentSize({ 900, 100 });
        m_scrollView->setDelegate(&m_delegate);
        m_window->addSubview(m_scrollView);
        const uint32_t colors[] = { red, green, blue };
        for (int page = 0; page < 3; ++page) {
            auto pageView = View::create({ page * 300.0, 0, 300, 100 });
            uint32_t c = colors[page];
            // Splits the packed constant into fractions so the drawn page matches the constant
            // exactly in a snapshot.
            pageView->setBackgroundColor(Color::fromRGBA(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1));
            m_scrollView->addSubview(pageView);
        }
        // At content x 100 to 200 and y 20 to 80, the recorder sits at window x 110 to 210 and y
        // 30 to 90 while the offset is 0.
        m_scrollView->addSubview(m_recorder);
    }
    void TearDown() override { Clock::setCurrent(nullptr); }

    // A finger from (x0, 60) to (x1, 60) in steps of 10 points, `seconds`
    // from down to up; lifts unless told not to.
    void swipe(double x0, double x1, double seconds, bool lift = true)
    {
        m_screen.touchDown({ x0, 60 });
        // One step per 10 points, at least 1; swipe(250, 200, 0.05) makes 5 moves of 10 points,
        // 0.01 seconds apart.
        int steps = std::max(1, int(std::abs(x1 - x0) / 10));
        for (int step = 1; step <= steps; ++step) {
            m_clock.advance(seconds / steps);
            m_screen.touchMove({ x0 + (x1 - x0) * step / steps, 60 });
        }
        if (lift)
            m_screen.touchUp({ x1, 60 });
    }

    ManualClock m_clock;
    Ref<Window> m_window { Window::create({ 0, 0, 320, 480 }) };
    Ref<ScrollView> m_scrollView { ScrollView::create({ 10, 10, 300, 100 }) };
    Ref<TouchRecorder> m_recorder { TouchRecorder::create({ 100, 20, 100, 60 }) };
    RecordingDelegate m_delegate;
    // Declared after m_window, so the window exists when the screen is built from it.
    HeadlessScreen m_screen { m_window };
};

} // namespace

TEST_F(ScrollViewTest, StartsAsAClippingViewWithTheUsualSettings)
{
    EXPECT_TRUE(m_scrollView->clipsToBounds());
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 0, 0 }));
    EXPECT_FALSE(m_scrollView->isPagingEnabled());
    EXPECT_TRUE(m_scrollView->delaysContentTouches());
    EXPECT_TRUE(m_scrollView->canCancelContentTouches());
    EXPECT_TRUE(m_scrollView->showsHorizontalScrollIndicator());
    EXPECT_TRUE(m_scrollView->scrollsToTop());
}

TEST_F(ScrollViewTest, DraggingMovesTheContentUnderTheFinger)
{
    // 10 moves of 10 points over 2 seconds: a slow drag of 100 points to the left, leaving the
    // finger down.
    swipe(250, 150, 2.0, false);
    EXPECT_TRUE(m_scrollView->isDragging());
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 100, 0 }));
    EXPECT_EQ(m_scrollView->bounds().origin, (Point { 100, 0 }));

    // Drawn shifted and clipped: the window at x 250 shows the content at
    // x 340 (green), and nothing of the content spills out at x 5.
    auto image = m_screen.snapshot();
    EXPECT_EQ(pixelAt(image, 150, 50), red);
    EXPECT_EQ(pixelAt(image, 250, 50), green);
    // Window x 5 lies left of the scroll view and x 315 right of it, so both must stay black
    // despite the shifted content.
    EXPECT_EQ(pixelAt(image, 5, 50), 0xFF000000u);
    EXPECT_EQ(pixelAt(image, 315, 50), 0xFF000000u);

    // A slow lift leaves the content where it is.
    m_clock.advance(0.5);
    m_screen.touchUp({ 150, 60 });
    EXPECT_FALSE(m_scrollView->isDragging());
    m_clock.advance(1);
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 100, 0 }));
    EXPECT_EQ(m_delegate.messages, (std::vector<std::string> { "willBeginDragging", "didEndDragging" }));
    EXPECT_GT(m_delegate.scrolls, 5);
    // The finger came down at window x 250, outside the recorder, so it gets no touches.
    EXPECT_TRUE(m_recorder->events.empty());
}

TEST_F(ScrollViewTest, DraggingPastTheEdgesGivesAndSpringsBackUnlessItMustNotBounce)
{
    struct Case {
        bool bounces;
        double fromX, toX, startOffset;
        double whileDragging; // the offset with the finger still down
    };
    for (const Case& c : std::vector<Case> {
             { true, 100, 200, 0, -50 }, // pulled right from the start: half the way
             { true, 300, 20, 550, 715 }, // pulled far left from near the end: 600 + (830 - 600) / 2
             { false, 100, 200, 0, 0 },
             { false, 300, 20, 550, 600 },
         }) {
        SCOPED_TRACE(std::to_string(c.fromX) + " to " + std::to_string(c.toX) + (c.bounces ? " bouncing" : ""));
        m_scrollView->setBounces(c.bounces);
        m_scrollView->setContentOffset({ c.startOffset, 0 });
        swipe(c.fromX, c.toX, 2.0, false);
        // Past an edge the content follows the finger at half speed, while without bouncing the
        // offset stops at 0 or 600.
        EXPECT_EQ(m_scrollView->contentOffset(), (Point { c.whileDragging, 0 }));
        m_clock.advance(0.5);
        m_screen.touchUp({ c.toX, 60 });
        m_clock.advance(1);
        // After the lift the offset springs back within 0 to 600: -50 returns to 0 and 715 to 600.
        EXPECT_EQ(m_scrollView->contentOffset().x, std::clamp(c.whileDragging, 0.0, 600.0));
    }
    // No content below: a vertical drag does not move it, bouncing or not.
    m_scrollView->setBounces(true);
    m_scrollView->setContentOffset({});
    // Content height equals the view's height, so the 60-point vertical drag has nowhere to move.
    m_screen.touchDown({ 250, 30 });
    m_screen.touchMove({ 250, 90 });
    m_screen.touchUp({ 250, 90 });
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 0, 0 }));
}

TEST_F(ScrollViewTest, AFlickGlidesOnAndComesToRest)
{
    // 50 points in 0.05 seconds is a flick of about 1000 points per second.
    swipe(250, 200, 0.05);
    EXPECT_EQ(m_delegate.messages.back(), "didEndDragging decelerating");
    EXPECT_TRUE(m_scrollView->isDecelerating());
    m_clock.advance(0.2);
    double early = m_scrollView->contentOffset().x;
    EXPECT_GT(early, 50);
    m_clock.advance(5);
    EXPECT_FALSE(m_scrollView->isDecelerating());
    double rest = m_scrollView->contentOffset().x;
    // The offset keeps growing after the first 0.2 seconds and stops within the content.
    EXPECT_GT(rest, early);
    EXPECT_LE(rest, 600);
    EXPECT_EQ(m_delegate.messages.back(), "didEndDecelerating");
    EXPECT_TRUE(m_delegate.deceleratingWhileScrolling);
}

struct PagingCase {
    const char* name;
    double fromX;
    double toX;
    double seconds;
    double startOffset;
    double expectedOffset;
};

// Reuses the fixture and takes each PagingCase as its parameter.
class ScrollViewPaging : public ScrollViewTest, public ::testing::WithParamInterface<PagingCase> { };

TEST_P(ScrollViewPaging, SnapsToAPageWhenTheFingerLifts)
{
    const PagingCase& c = GetParam();
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setContentOffset({ c.startOffset, 0 });
    m_delegate.messages.clear();
    swipe(c.fromX, c.toX, c.seconds);
    // Read right after the lift: the offset differs from the target only when a glide must follow
    // to reach it.
    bool moves = m_scrollView->contentOffset().x != c.expectedOffset;
    EXPECT_EQ(m_scrollView->isDecelerating(), moves);
    m_clock.advance(1);
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { c.expectedOffset, 0 }));
    EXPECT_FALSE(m_scrollView->isDecelerating());
    if (moves)
        EXPECT_EQ(m_delegate.messages, (std::vector<std::string> { "willBeginDragging", "didEndDragging decelerating", "didEndDecelerating" }));
    else
        EXPECT_EQ(m_delegate.messages, (std::vector<std::string> { "willBeginDragging", "didEndDragging" }));
}

INSTANTIATE_TEST_SUITE_P(Drags, ScrollViewPaging,
    ::testing::Values(
        PagingCase { "PastHalfAPageSlowly", 280, 100, 2.0, 0, 300 },
        PagingCase { "LessThanHalfSlowly", 280, 180, 2.0, 0, 0 },
        PagingCase { "LessThanHalfQuickly", 280, 220, 0.05, 0, 300 },
        PagingCase { "BackQuickly", 100, 160, 0.05, 300, 0 },
        PagingCase { "BackPastHalfSlowly", 100, 280, 2.0, 600, 300 },
        PagingCase { "QuicklyPastTheLastPage", 280, 200, 0.05, 600, 600 },
        PagingCase { "AcrossTwoPagesQuickly", 300, 20, 0.1, 0, 300 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, AnimatedOffsetChangeMovesThereAndTellsTheDelegate)
{
    m_scrollView->setContentOffset({ 300, 0 }, Animated::Yes);
    // An animated change does not move the offset until the clock advances.
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 0, 0 }));
    m_clock.advance(0.15);
    double midway = m_scrollView->contentOffset().x;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    EXPECT_TRUE(m_delegate.messages.empty());
    m_clock.advance(0.5);
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 300, 0 }));
    // The move is over within 0.65 seconds and ends with one message, not a deceleration.
    EXPECT_EQ(m_delegate.messages, (std::vector<std::string> { "didEndScrollingAnimation" }));
    EXPECT_FALSE(m_delegate.deceleratingWhileScrolling);

    // Not animated: there at once, with one scroll message and no end.
    m_delegate.scrolls = 0;
    m_scrollView->setContentOffset({ 600, 0 }, Animated::No);
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 600, 0 }));
    EXPECT_EQ(m_delegate.scrolls, 1);
    m_clock.advance(1);
    EXPECT_EQ(m_delegate.messages.size(), 1u);

    // To where it already is: nothing to animate, nothing to tell.
    m_scrollView->setContentOffset({ 600, 0 }, Animated::Yes);
    m_clock.advance(1);
    EXPECT_EQ(m_delegate.messages.size(), 1u);

    // A new offset while animating replaces the old one.
    m_scrollView->setContentOffset({ 0, 0 }, Animated::Yes);
    m_clock.advance(0.1);
    // The second target replaces the first, and only one end message follows: the count goes from
    // 1 to 2.
    m_scrollView->setContentOffset({ 300, 0 }, Animated::Yes);
    m_clock.advance(1);
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 300, 0 }));
    EXPECT_EQ(m_delegate.messages.size(), 2u);
}

TEST_F(ScrollViewTest, DelegateIsHeldWeakly)
{
    {
        RecordingDelegate shortLived;
        m_scrollView->setDelegate(&shortLived);
    }
    // The scroll view does not keep the delegate alive, so the swipe below must run without
    // messaging it.
    EXPECT_EQ(m_scrollView->delegate(), nullptr);
    swipe(250, 100, 0.05);
    m_clock.advance(1);
}

TEST_F(ScrollViewTest, TouchOnContentIsHeldBackThenDelivered)
{
    // Kept still: the subview gets the touch once the delay has passed.
    m_screen.touchDown({ 150, 50 });
    EXPECT_TRUE(m_recorder->events.empty());
    m_clock.advance(ScrollView::contentTouchDelay / 2);
    EXPECT_TRUE(m_recorder->events.empty());
    m_clock.advance(ScrollView::contentTouchDelay);
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began" }));
    // Once the recorder has the touch, moves of 3 points reach it and the content does not scroll.
    m_screen.touchMove({ 153, 52 });
    m_screen.touchUp({ 153, 52 });
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began", "moved", "ended" }));
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 0, 0 }));

    // A quick tap gets there whole when the finger lifts.
    m_recorder->events.clear();
    // The tap lifts before the delay, so began and ended arrive together at the lift.
    m_screen.tap({ 150, 50 });
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began", "ended" }));
    m_clock.advance(1);
    EXPECT_EQ(m_recorder->events.size(), 2u);
}

TEST_F(ScrollViewTest, DragFromContentCancelsOrWithholdsItsTouch)
{
    // Moving before the delay: the subview hears nothing at all.
    m_screen.touchDown({ 150, 50 });
    m_clock.advance(0.05);
    m_screen.touchMove({ 120, 50 });
    m_clock.advance(1);
    m_screen.touchUp({ 120, 50 });
    EXPECT_TRUE(m_recorder->events.empty());
    // The 30-point move before the delay became a scroll: offset 0 to 30.
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 30, 0 }));

    // Moving after the delay: it is told the touch was cancelled.
    m_screen.touchDown({ 150, 50 });
    m_clock.advance(0.2);
    m_screen.touchMove({ 130, 50 });
    m_screen.touchMove({ 110, 50 });
    m_screen.touchUp({ 110, 50 });
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began", "cancelled" }));
    // 40 more points of dragging take the offset from 30 to 70 after the recorder was told began
    // and then cancelled.
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 70, 0 }));
}

TEST_F(ScrollViewTest, ContentTouchSettings)
{
    // Not delayed: at once.
    m_scrollView->setDelaysContentTouches(false);
    m_screen.touchDown({ 150, 50 });
    // Without the delay began arrives at touch down, with no clock advance.
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began" }));
    m_screen.touchUp({ 150, 50 });

    // Not cancellable: once the subview has the touch it keeps it, and the
    // content stays.
    m_recorder->events.clear();
    m_scrollView->setCanCancelContentTouches(false);
    m_screen.touchDown({ 150, 50 });
    m_screen.touchMove({ 100, 50 });
    m_screen.touchUp({ 100, 50 });
    // Delays stay off from above, so the recorder has the touch at once and keeps every phase; the
    // 50-point move scrolls nothing and begins no drag.
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began", "moved", "ended" }));
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 0, 0 }));
    EXPECT_TRUE(m_delegate.messages.empty());
}

TEST_F(ScrollViewTest, HitTestingFollowsTheContentOffset)
{
    // The recorder sits at 100..200 of the content: after scrolling by 100
    // it is under the window's x 10..110.
    m_scrollView->setContentOffset({ 100, 0 });
    m_screen.touchDown({ 50, 50 });
    // Holding 0.2 seconds lets the held-back touch reach the recorder before the lift.
    m_clock.advance(0.2);
    m_screen.touchUp({ 50, 50 });
    EXPECT_EQ(m_recorder->events, (std::vector<std::string> { "began", "ended" }));
    m_recorder->events.clear();
    m_screen.tap({ 250, 50 });
    EXPECT_TRUE(m_recorder->events.empty());
}

TEST_F(ScrollViewTest, TouchOnGlidingContentStopsIt)
{
    m_scrollView->setPagingEnabled(true);
    // A 60-point flick with paging on starts a glide to page 1.
    swipe(280, 220, 0.05);
    m_clock.advance(0.1);
    EXPECT_TRUE(m_scrollView->isDecelerating());
    Point caught = m_scrollView->contentOffset();
    m_screen.touchDown({ 150, 50 });
    EXPECT_FALSE(m_scrollView->isDecelerating());
    m_clock.advance(1);
    // The glide stops where it was caught and does not resume after a second.
    EXPECT_EQ(m_scrollView->contentOffset(), caught);
    m_screen.touchUp({ 150, 50 });
    // The catching touch is not a tap on the content.
    EXPECT_TRUE(m_recorder->events.empty());
}

TEST_F(ScrollViewTest, AButtonOnTheContentIsPressedByATapButNotByASwipe)
{
    // At offset 300 the button, at content x 350 to 450, covers window x 60 to 160, so window x
    // 100 is on it.
    auto button = Button::create({ 350, 20, 100, 60 });
    m_scrollView->addSubview(button);
    int pressed = 0;
    button->addTouchUpInsideAction([&](Button&) { ++pressed; });
    m_scrollView->setContentOffset({ 300, 0 });

    m_screen.tap({ 100, 50 });
    EXPECT_EQ(pressed, 1);
    m_screen.touchDown({ 100, 50 });
    // Held past the touch delay, the button receives the touch and highlights before the lift.
    m_clock.advance(0.3);
    EXPECT_TRUE(button->isHighlighted());
    m_screen.touchUp({ 100, 50 });
    EXPECT_EQ(pressed, 2);

    // A swipe starting on it only moves the content.
    swipe(120, 60, 0.5);
    EXPECT_EQ(pressed, 2);
    EXPECT_FALSE(button->isHighlighted());
    // The 60-point swipe to the left takes the offset from 300 to 360 and leaves the button
    // unpressed and unhighlighted.
    EXPECT_EQ(m_scrollView->contentOffset(), (Point { 360, 0 }));
}
