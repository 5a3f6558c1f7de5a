/*
 * Tests drive a single ad view with a manual clock installed as the current clock, inside a 320x48
 * superview, with a 30x30 icon set as its click animation view. The touched flag adds or removes a
 * grey veil over the view. animateForClick turns touches off and runs a 0.5-second pulse on the
 * icon. The pulse's end schedules a spinner 0.3 seconds later. restoreAdAfterClickAnimation
 * removes the spinner 0.3 seconds after it is called and turns touches back on; if it comes before
 * the spinner exists, it only sets a request flag, which is honoured once the spinner appears.
 * Static helpers format touches as "kind,x,y,time" strings and append them to a list.
 */
#include "adviews/ZapriSingleAdView.h"

#include "platform/base/String.h"
#include "platform/system/Clock.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using platform::RefPtr;

using namespace zapri;
using platform::ActivityIndicatorView;
using platform::Point;
using platform::Rect;
using platform::Transform3D;
using platform::View;

namespace {

// Turns the record list into UTF-8 strings so gtest can compare it with a vector literal; the
// downcast expects every element to be a platform String.
std::vector<std::string> lines(const platform::Array& list)
{
    std::vector<std::string> result;
    for (auto* value : list)
        result.emplace_back(platform::downcast<platform::String>(*value).utf8());
    return result;
}

class ZapriSingleAdViewTest : public ::testing::Test {
protected:
    // The clock is installed before any view exists, so timers the view schedules read the manual
    // clock. The icon spans x 286..316 and y 9..39, so its center is (301, 24), which is where the
    // spinner test expects the spinner.
    void SetUp() override
    {
        platform::Clock::setCurrent(&m_clock);
        m_superview = View::create({ 0, 0, 320, 48 });
        m_view = ZapriSingleAdView::create({ 0, 0, 320, 48 });
        m_superview->addSubview(*m_view);
        m_icon = View::create({ 286, 9, 30, 30 });
        m_view->addSubview(*m_icon);
        m_view->setClickAnimationView(m_icon.get());
    }
    void TearDown() override
    {
        // Views are dropped while the manual clock is still current; releasing the ad view
        // invalidates its timers, as the release test checks.
        m_icon = nullptr;
        m_view = nullptr;
        m_superview = nullptr;
        platform::Clock::setCurrent(nullptr);
    }

    // The spinner in the click animation view's superview, if any.
    ActivityIndicatorView* spinnerInView() const
    {
        // Only direct subviews of the ad view are searched. The match is by class name, so the
        // static_cast relies on that name belonging only to ActivityIndicatorView.
        for (auto& subview : m_view->subviews()) {
            if (std::string_view(subview->className()) == "ActivityIndicatorView")
                return static_cast<ActivityIndicatorView*>(subview.ptr());
        }
        return nullptr;
    }

    // Time moves only when a test calls advance(), so each timer fires at an exact, repeatable
    // moment.
    platform::ManualClock m_clock;
    RefPtr<View> m_superview;
    RefPtr<ZapriSingleAdView> m_view;
    RefPtr<View> m_icon;
};

TEST_F(ZapriSingleAdViewTest, IsOpaqueWithTheFrame)
{
    // A fresh view has no highlight object until the first setTouched(true) creates one.
    EXPECT_TRUE(m_view->isOpaque());
    EXPECT_EQ(m_view->frame(), Rect(0, 0, 320, 48));
    EXPECT_FALSE(m_view->touched());
    EXPECT_FALSE(m_view->highlightView());
}

TEST_F(ZapriSingleAdViewTest, HighlightIsAHalfTransparentGreyVeilOnTop)
{
    m_view->setTouched(true);
    View* highlight = m_view->highlightView();
    ASSERT_TRUE(highlight);
    // The veil covers the bounds exactly, ignores touches, and is the last subview, so it is drawn
    // above the icon.
    EXPECT_EQ(highlight->frame(), m_view->bounds());
    EXPECT_FALSE(highlight->isUserInteractionEnabled());
    EXPECT_EQ(highlight->backgroundColor(), platform::Color::white(0.5, 0.5));
    EXPECT_EQ(m_view->subviews().back().ptr(), highlight);
    EXPECT_TRUE(m_view->touched());

    // The same value again adds nothing.
    size_t count = m_view->subviews().size();
    m_view->setTouched(true);
    EXPECT_EQ(m_view->subviews().size(), count);

    // Clearing the flag detaches the veil but keeps the object. The second false call does
    // nothing, highlightView still returns the same pointer, and the subview count ends one below
    // the touched count.
    m_view->setTouched(false);
    EXPECT_FALSE(highlight->superview());
    EXPECT_FALSE(m_view->touched());
    m_view->setTouched(false);
    EXPECT_EQ(m_view->highlightView(), highlight);
    EXPECT_EQ(m_view->subviews().size(), count - 1);
}

TEST_F(ZapriSingleAdViewTest, PulseAnimation)
{
    // Built statically with the view as its animation delegate, so the view hears when the pulse
    // ends.
    auto pulse = ZapriSingleAdView::pulseAnimationWithDelegate(m_view.get());
    EXPECT_EQ(pulse->keyPath(), "transform");
    ASSERT_EQ(pulse->values().size(), 3u);
    EXPECT_EQ(std::get<Transform3D>(pulse->values()[0]), Transform3D::identity());
    EXPECT_EQ(std::get<Transform3D>(pulse->values()[1]), Transform3D::scale(1.4, 1.4, 1.0));
    EXPECT_EQ(std::get<Transform3D>(pulse->values()[2]), Transform3D::scale(0.001, 0.001, 1.0));
    EXPECT_DOUBLE_EQ(pulse->duration(), 0.5);
    EXPECT_FALSE(pulse->isRemovedOnCompletion());
    EXPECT_EQ(pulse->fillMode(), platform::FillMode::Forwards);
    EXPECT_EQ(pulse->timingFunction(), platform::TimingFunction::linear());
    EXPECT_EQ(pulse->delegate(), static_cast<platform::AnimationDelegate*>(m_view.get()));

    // 1.4 times the size at 0.2 seconds, still shrunk after the end.
    platform::PresentationValues values;
    // The test values show the second keyframe at 0.2 s and the last at 0.5 s. At 0.35 s, the
    // midpoint of 0.2..0.5, linear timing gives 1.4 + (0.001 - 1.4) * 0.5 = 0.7005.
    pulse->applyAtLocalTime(0.2, values);
    EXPECT_NEAR(values.transform.m11, 1.4, 1e-9);
    pulse->applyAtLocalTime(0.35, values);
    EXPECT_NEAR(values.transform.m22, 1.4 + (0.001 - 1.4) * 0.5, 1e-9);
    // Past the duration, Forwards fill with no removal on completion holds the last value, 0.001.
    pulse->applyAtLocalTime(5.0, values);
    EXPECT_NEAR(values.transform.m11, 0.001, 1e-12);
}

TEST_F(ZapriSingleAdViewTest, ClickSequenceWithRestoreAfterTheSpinner)
{
    // The pulse is attached to the click animation view's layer under the key
    // "ZapriPulseAnimation", which later steps check for.
    m_view->animateForClick();
    EXPECT_FALSE(m_view->isUserInteractionEnabled());
    EXPECT_TRUE(m_view->animatingForClick());
    EXPECT_TRUE(m_icon->layer().animationForKey("ZapriPulseAnimation"));

    // The pulse ends at 0.5 seconds; the spinner comes 0.3 seconds later.
    m_clock.advance(0.5);
    // The pulse's end at 0.5 s has scheduled the add-spinner timer for 0.8 s: at 0.79 s there is
    // no spinner yet, and at 0.81 s there is.
    EXPECT_TRUE(m_view->addSpinnerTimer());
    EXPECT_FALSE(m_view->spinner());
    m_clock.advance(0.29);
    EXPECT_FALSE(m_view->spinner());
    m_clock.advance(0.02);
    ASSERT_TRUE(m_view->spinner());
    EXPECT_EQ(spinnerInView(), m_view->spinner());
    EXPECT_TRUE(m_view->spinner()->isAnimating());
    EXPECT_EQ(m_view->spinner()->style(), ActivityIndicatorView::Style::White);
    // Centered on the icon: (286 + 15, 9 + 15).
    EXPECT_EQ(m_view->spinner()->center(), Point(301, 24));
    // Once the spinner is in, the click animation flag is cleared and neither timer slot holds a
    // timer.
    EXPECT_FALSE(m_view->animatingForClick());
    EXPECT_FALSE(m_view->addSpinnerTimer());
    EXPECT_FALSE(m_view->removeSpinnerTimer());
    // The icon stays shrunk.
    EXPECT_TRUE(m_icon->layer().animationForKey("ZapriPulseAnimation"));

    // A restore asked for now removes the spinner 0.3 seconds later.
    m_clock.advance(1.0);
    // Asked at 1.81 s, the removal timer fires at 2.11 s. At 2.10 s the spinner is still there; at
    // 2.12 s it is gone, the pulse is removed from the icon and touches are back.
    m_view->restoreAdAfterClickAnimation();
    EXPECT_TRUE(m_view->removeSpinnerTimer());
    m_clock.advance(0.29);
    EXPECT_TRUE(spinnerInView());
    m_clock.advance(0.02);
    EXPECT_FALSE(spinnerInView());
    EXPECT_FALSE(m_view->spinner());
    EXPECT_FALSE(m_view->removeSpinnerTimer());
    EXPECT_FALSE(m_icon->layer().animationForKey("ZapriPulseAnimation"));
    EXPECT_TRUE(m_view->isUserInteractionEnabled());
    EXPECT_FALSE(m_view->removeSpinnerRequested());
}

TEST_F(ZapriSingleAdViewTest, RestoreRequestedDuringThePulseWaitsForTheSpinner)
{
    m_view->animateForClick();
    m_clock.advance(0.2);
    // At 0.2 s there is no spinner to remove, so the restore only records the request and
    // schedules nothing.
    m_view->restoreAdAfterClickAnimation();
    EXPECT_TRUE(m_view->removeSpinnerRequested());
    EXPECT_FALSE(m_view->removeSpinnerTimer());

    // The spinner at 0.8 seconds, the restore at 1.1.
    m_clock.advance(0.6);
    ASSERT_TRUE(spinnerInView());
    EXPECT_TRUE(m_view->removeSpinnerTimer());
    m_clock.advance(0.29);
    EXPECT_TRUE(spinnerInView());
    EXPECT_FALSE(m_view->isUserInteractionEnabled());
    m_clock.advance(0.02);
    EXPECT_FALSE(spinnerInView());
    EXPECT_TRUE(m_view->isUserInteractionEnabled());
    EXPECT_FALSE(m_view->removeSpinnerRequested());
    // An empty key list means the pulse was removed and nothing else was left on the icon.
    EXPECT_TRUE(m_icon->layer().animationKeys().empty());
}

// A click whose report fails at once is restored before its animation
// starts; each such tap must still end without a spinner.
TEST_F(ZapriSingleAdViewTest, RestoreBeforeThePulseStillRemovesTheSpinner)
{
    // Restore comes before the pulse on each tap, and the request flag survives animateForClick.
    // The spinner then appears after 0.81 s and is gone 0.31 s later. The second tap checks that
    // state left by the first does not bring back a lingering spinner; the extra 5 seconds confirm
    // nothing reappears.
    for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE(tap);
        m_view->restoreAdAfterClickAnimation();
        m_view->animateForClick();
        EXPECT_TRUE(m_view->removeSpinnerRequested());
        m_clock.advance(0.81);
        ASSERT_TRUE(spinnerInView());
        m_clock.advance(0.31);
        EXPECT_FALSE(spinnerInView());
        EXPECT_TRUE(m_view->isUserInteractionEnabled());
        EXPECT_TRUE(m_icon->layer().animationKeys().empty());
        m_clock.advance(5);
        EXPECT_FALSE(spinnerInView());
    }
}

TEST_F(ZapriSingleAdViewTest, WithoutClickAnimationViewOnlyTouchesStopAndResume)
{
    // With no click animation view, there is no pulse, so no spinner timer is ever scheduled, even
    // after 2 seconds.
    m_view->setClickAnimationView(nullptr);
    m_view->animateForClick();
    EXPECT_FALSE(m_view->isUserInteractionEnabled());
    EXPECT_FALSE(m_view->animatingForClick());
    EXPECT_TRUE(m_icon->layer().animationKeys().empty());
    m_clock.advance(2.0);
    EXPECT_FALSE(m_view->addSpinnerTimer());
    EXPECT_FALSE(spinnerInView());

    // Even without a spinner, the restore keeps touches off for 0.3 s before turning them back on.
    m_view->restoreAdAfterClickAnimation();
    m_clock.advance(0.29);
    EXPECT_FALSE(m_view->isUserInteractionEnabled());
    m_clock.advance(0.02);
    EXPECT_TRUE(m_view->isUserInteractionEnabled());
    EXPECT_FALSE(spinnerInView());
}

TEST_F(ZapriSingleAdViewTest, ReleasingTheViewStopsItsTimers)
{
    m_view->animateForClick();
    m_clock.advance(0.5);
    EXPECT_TRUE(m_view->addSpinnerTimer());
    // The reference keeps the timer object alive after the view is freed, so its validity can
    // still be read. The later advance passes the 0.8 s fire time with the view gone.
    RefPtr<platform::Timer> timer = m_view->addSpinnerTimer();
    m_view->removeFromSuperview();
    m_view = nullptr;
    EXPECT_FALSE(timer->isValid());
    m_clock.advance(1.0);
}

TEST(ZapriTouchRecord, FormatRoundsCoordinatesAndKeepsSixDecimals)
{
    // Fields are kind (Start 0, End 1), x and y rounded to the nearest integer, then time with six
    // decimals: 12.4 gives 12, 30.6 gives 31, 47.49 gives 47, 319.7 gives 320 and 1/3 gives
    // 0.333333.
    EXPECT_EQ(ZapriSingleAdView::touchRecord(ZapriSingleAdView::TouchRecordKind::End, { 12.4, 30.6 }, 2.5), "1,12,31,2.500000");
    EXPECT_EQ(ZapriSingleAdView::touchRecord(ZapriSingleAdView::TouchRecordKind::Start, { 0, 47.49 }, 0.0), "0,0,47,0.000000");
    EXPECT_EQ(ZapriSingleAdView::touchRecord(ZapriSingleAdView::TouchRecordKind::Start, { 319.7, 3 }, 1.0 / 3), "0,320,3,0.333333");
}

TEST(ZapriTouchRecord, RecordsInTheGivenViewAndAppends)
{
    auto window = platform::Window::create({ 0, 0, 320, 480 });
    auto view = View::create({ 10, 100, 320, 48 });
    window->addSubview(view);
    auto touch = platform::Touch::create(window, { 22.4, 130.6 }, 0);

    // The touch at window point (22.4, 130.6), taken in the view whose origin is (10, 100),
    // becomes (12.4, 30.6) and rounds to 12,31. A null list makes the call create a new one.
    auto list = ZapriSingleAdView::recordTouch(touch, ZapriSingleAdView::TouchRecordKind::Start, view, 1.25, nullptr);
    EXPECT_EQ(lines(list), std::vector<std::string>({ "0,12,31,1.250000" }));

    // Given an existing list, the record is appended to it and that same list is returned.
    auto same = ZapriSingleAdView::recordTouch(touch, ZapriSingleAdView::TouchRecordKind::End, view, 2.0, list.ptr());
    EXPECT_EQ(same.ptr(), list.ptr());
    EXPECT_EQ(lines(list), std::vector<std::string>({ "0,12,31,1.250000", "1,12,31,2.000000" }));
}

} // namespace
