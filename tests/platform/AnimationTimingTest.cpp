// Timing values that no sensible ad sends but markup can: zero, negative,
// huge, infinite and NaN speeds, durations, repeat counts, begin times and
// time offsets. Whatever they are, an animation evaluates to finite values
// at any time, and its end is a number or "never", not NaN.

#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace platform;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares unequal to everything, including itself, so the checks below use std::isnan or
// range tests that a NaN fails, never equality against it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A fade from 0 to 1 over one second that fills both ways, so what it shows
// before its begin and after its end is visible too.
Ref<BasicAnimation> fade()
{
    auto animation = BasicAnimation::create("opacity");
    animation->setFromValue(0.0);
    animation->setToValue(1.0);
    animation->setDuration(1);
    // Filling both ways holds the from value 0 before the begin and the to value 1 after the end,
    // so an expected 0 or 1 below tells "before" from "after".
    animation->setFillMode(FillMode::Both);
    return animation;
}

// Starts from opacity 0.75 and returns whatever applyAtLocalTime leaves there at the given local
// time, so each case reads the single value the animation produced.
double opacityAt(const Animation& animation, double time)
{
    PresentationValues values;
    values.opacity = 0.75; // what shows where the animation does not apply
    animation.applyAtLocalTime(time, values);
    return values.opacity;
}

} // namespace

TEST(AnimationTiming, ExtremeTimingValuesStayFinite)
{
    // setUp changes one or two timing properties of a fresh fade(); expected holds the opacity at
    // each entry of times, and endsAfter the expected activeDurationInParentTime.
    struct Case {
        const char* name;
        void (*setUp)(Animation&);
        // Opacity at 0, 0.5, 2.5 and 1e12 + 0.5 seconds after the begin.
        double expected[4];
        double endsAfter; // in the parent's time; infinite for never
    };
    // Worked example for "huge repeat count": 1e30 cycles of one second end after 1e30 s, and at
    // 2.5 s the local time within the cycle is 0.5, so the opacity is 0.5, the same as at 1e12 +
    // 0.5. For "speed 0", the local time is the offset 0.25 whatever the clock says.
    const Case cases[] = {
        { "plain", [](Animation&) {}, { 0, 0.5, 1, 1 }, 1 },
        { "speed 0: time stands still at the offset", [](Animation& a) { a.setSpeed(0), a.setTimeOffset(0.25); }, { 0.25, 0.25, 0.25, 0.25 }, inf },
        { "negative speed: stands still too", [](Animation& a) { a.setSpeed(-2), a.setTimeOffset(0.25); }, { 0.25, 0.25, 0.25, 0.25 }, inf },
        { "NaN speed counts as 0", [](Animation& a) { a.setSpeed(notANumber); }, { 0, 0, 0, 0 }, inf },
        { "infinite speed ends at once", [](Animation& a) { a.setSpeed(inf); }, { 0, 1, 1, 1 }, 0 },
        { "huge speed", [](Animation& a) { a.setSpeed(1e300); }, { 0, 1, 1, 1 }, 1e-300 },
        { "zero duration", [](Animation& a) { a.setDuration(0); }, { 1, 1, 1, 1 }, 0 },
        { "negative duration", [](Animation& a) { a.setDuration(-3); }, { 1, 1, 1, 1 }, 0 },
        { "NaN duration counts as 0", [](Animation& a) { a.setDuration(notANumber); }, { 1, 1, 1, 1 }, 0 },
        { "zero duration repeating for ever", [](Animation& a) { a.setDuration(0), a.setRepeatCount(inf); }, { 1, 1, 1, 1 }, 0 },
        { "infinite duration: one endless cycle at its start", [](Animation& a) { a.setDuration(inf); }, { 0, 0, 0, 0 }, inf },
        { "huge duration", [](Animation& a) { a.setDuration(1e300), a.setRepeatCount(1e300); }, { 0, 0, 0, 0 }, inf },
        { "infinite repeat count", [](Animation& a) { a.setRepeatCount(inf); }, { 0, 0.5, 0.5, 0.5 }, inf },
        { "huge repeat count", [](Animation& a) { a.setRepeatCount(1e30); }, { 0, 0.5, 0.5, 0.5 }, 1e30 },
        { "repeating for ever, reversing", [](Animation& a) { a.setRepeatCount(inf), a.setAutoreverses(true); }, { 0, 0.5, 0.5, 0.5 }, inf },
        { "NaN repeat count plays once", [](Animation& a) { a.setRepeatCount(notANumber); }, { 0, 0.5, 1, 1 }, 1 },
        { "negative repeat count plays once", [](Animation& a) { a.setRepeatCount(-4); }, { 0, 0.5, 1, 1 }, 1 },
        { "infinite time offset: past its end", [](Animation& a) { a.setTimeOffset(inf); }, { 1, 1, 1, 1 }, 0 },
        { "infinite offset, endless: past its end", [](Animation& a) { a.setTimeOffset(inf), a.setRepeatCount(inf); }, { 1, 1, 1, 1 }, 0 },
        { "minus infinite time offset: before its start", [](Animation& a) { a.setTimeOffset(-inf); }, { 0, 0, 0, 0 }, inf },
        { "minus infinite offset at infinite speed", [](Animation& a) { a.setTimeOffset(-inf), a.setSpeed(inf); }, { 0, 0, 0, 0 }, inf },
        { "NaN time offset counts as 0", [](Animation& a) { a.setTimeOffset(notANumber); }, { 0, 0.5, 1, 1 }, 1 },
    };
    // 1e12 + 0.5 is exact in a double, because the spacing near 1e12 is 2^-13 and 0.5 is a
    // multiple of it, so the repeating cases still see a half-second remainder there.
    const double times[] = { 0, 0.5, 2.5, 1e12 + 0.5 };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto animation = fade();
        // setUp runs after fade() has set its defaults, so each case overrides only what it names.
        c.setUp(animation);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(opacityAt(animation, times[i]), c.expected[i], 1e-9) << "at " << times[i];
        double end = animation->activeDurationInParentTime();
        // Checked apart from the comparison below, so a NaN end fails with its own message.
        EXPECT_FALSE(std::isnan(end));
        // EXPECT_DOUBLE_EQ passes for two equal infinities, so the "never ends" cases can expect
        // inf exactly.
        EXPECT_DOUBLE_EQ(end, c.endsAfter);
        // Times no clock gives still evaluate to something drawable.
        for (double time : { inf, -inf, notANumber, 1e308, -1e308 }) {
            double opacity = opacityAt(animation, time);
            // Written as a positive range test so that a NaN opacity fails too: both comparisons
            // are false for NaN.
            EXPECT_TRUE(opacity >= 0 && opacity <= 1) << "at " << time << ": " << opacity;
        }
    }
}

// NaN stored in every timing property reads back as 0, which is what the "counts as 0" cases above
// rely on; a repeat count of 0 still plays once, as the "NaN repeat count plays once" case shows.
TEST(AnimationTiming, NaNReadsBackAsZero)
{
    auto animation = fade();
    animation->setBeginTime(notANumber);
    animation->setTimeOffset(notANumber);
    animation->setSpeed(notANumber);
    animation->setDuration(notANumber);
    animation->setRepeatCount(notANumber);
    EXPECT_EQ(animation->beginTime(), 0);
    EXPECT_EQ(animation->timeOffset(), 0);
    EXPECT_EQ(animation->speed(), 0);
    EXPECT_EQ(animation->duration(), 0);
    EXPECT_EQ(animation->repeatCount(), 0);
    // Infinities are kept: they have a sound meaning.
    animation->setRepeatCount(inf);
    EXPECT_EQ(animation->repeatCount(), inf);
}

// Each member is a one-second fade that starts at memberBegin inside a group lasting
// groupDuration. In "an endless group, later", the member begins at 2, so at group time 2.25 it is
// 0.25 of the way through.
TEST(AnimationTiming, GroupsPassExtremeTimesToTheirMembers)
{
    struct Case {
        const char* name;
        double groupDuration;
        double memberBegin;
        double at;
        double opacity;
    };
    const Case cases[] = {
        { "an endless group runs its members on its own time", inf, 0, 0.5, 0.5 },
        { "an endless group, later", inf, 2, 2.25, 0.25 },
        { "a member that begins never", 10, inf, 5, 0 },
        { "a member that began for ever ago", 10, -inf, 5, 1 },
        { "an endless group, a member beginning never", inf, inf, 5, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto member = fade();
        member->setBeginTime(c.memberBegin);
        auto group = AnimationGroup::create();
        group->setAnimations({ member });
        group->setDuration(c.groupDuration);
        // Filling both ways keeps the group applying at 1e300, far past a ten-second group's end,
        // so the late sample below exercises the fill path rather than no output.
        group->setFillMode(FillMode::Both);
        EXPECT_NEAR(opacityAt(group, c.at), c.opacity, 1e-9);
        double late = opacityAt(group, 1e300);
        EXPECT_TRUE(late >= 0 && late <= 1) << late;
    }
}

TEST(AnimationTiming, ValuesThatCannotBeDrawnAreLeftOut)
{
    auto move = BasicAnimation::create("position");
    move->setFromValue(Point { 0, 0 });
    move->setToValue(Point { inf, 10 });
    PresentationValues values;
    values.position = { 3, 4 };
    // With the to value's x infinite, any progress past the start gives an infinite x. The test
    // expects the preset position to stay rather than be replaced.
    move->applyAtLocalTime(0.1, values);
    EXPECT_EQ(values.position, (Point { 3, 4 }));

    // Finite on their own, too large together.
    auto grow = BasicAnimation::create("transform.scale");
    grow->setFromValue(1e300);
    grow->setToValue(1e300);
    PresentationValues scaled;
    scaled.transform = Transform3D::scale(1e300, 1e300, 1);
    // 1e300 times 1e300 is 1e600, beyond the largest double (about 1.8e308). The test expects the
    // preset transform to stay and the values to remain finite.
    grow->applyAtLocalTime(0.1, scaled);
    EXPECT_EQ(scaled.transform, Transform3D::scale(1e300, 1e300, 1));
    EXPECT_TRUE(scaled.isFinite());

    // Key times beyond any number in the middle of the list.
    auto steps = KeyframeAnimation::create("opacity");
    steps->setValues({ 0.0, 0.5, 1.0 });
    // Key times out of order, with -inf in the middle, are only required to give opacities within
    // 0 to 1.
    steps->setKeyTimes({ 0, -inf, 1 });
    steps->setDuration(1);
    for (double time : { 0.0, 0.25, 0.5, 0.99 }) {
        double opacity = opacityAt(steps, time);
        EXPECT_TRUE(opacity >= 0 && opacity <= 1) << "at " << time << ": " << opacity;
    }
    // With the middle key time at infinity, the first segment runs from 0 to infinity, so at 0.5
    // its progress is 0.5 / inf = 0 and the value is the first one, 0.
    steps->setKeyTimes({ 0, inf, 1 });
    EXPECT_NEAR(opacityAt(steps, 0.5), 0, 1e-9); // the first segment never ends
}

// Installs the manual clock as the current clock before each test and clears it after, so layer
// code reading Clock::current() sees only the time the test advances, and no pointer to m_clock
// outlives the fixture.
class AnimationTimingOnALayer : public testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&m_clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }
    ManualClock m_clock;
};

TEST_F(AnimationTimingOnALayer, EndlessAndHugeAnimationsLetTheClockRun)
{
    auto view = View::create(Rect { 0, 0, 100, 100 });
    auto endless = fade();
    endless->setRepeatCount(inf);
    endless->setFillMode(FillMode::Removed);
    view->layer().addAnimation(endless, "endless");
    auto huge = BasicAnimation::create("position.x");
    huge->setToValue(1e9);
    huge->setRepeatCount(1e30);
    huge->setDuration(1e30);
    view->layer().addAnimation(huge, "huge");
    auto stopped = BasicAnimation::create("position.y");
    stopped->setSpeed(-1);
    view->layer().addAnimation(stopped, "stopped");

    // 1e6 + 0.5 s puts the endless one-second fade halfway through a cycle, hence opacity 0.5. The
    // huge and negative-speed animations have not ended either, so all three keys are expected to
    // remain on the layer.
    m_clock.advance(1e6 + 0.5);
    auto values = view->layer().presentationValues(Clock::current().monotonicTime());
    EXPECT_TRUE(values.isFinite());
    EXPECT_NEAR(values.opacity, 0.5, 1e-6);
    EXPECT_EQ(view->layer().animationKeys().size(), 3u);
}

TEST_F(AnimationTimingOnALayer, ViewsThatCannotBeDrawnLeaveTheOthersDrawn)
{
    auto window = Window::create({ 0, 0, 100, 100 });
    window->setBackgroundColor(Color::whiteColor());
    auto endless = View::create({ 0, 0, inf, 10 });
    endless->setBackgroundColor(Color::black());
    window->addSubview(endless);
    auto flat = View::create({ 0, 40, 50, 10 });
    flat->setBackgroundColor(Color::black());
    flat->setTransform(AffineTransform::scale(0, 1));
    window->addSubview(flat);
    auto red = View::create({ 10, 10, 20, 20 });
    red->setBackgroundColor(Color::fromRGBA(1, 0, 0, 1));
    window->addSubview(red);

    // Neither sampled pixel lies under the infinitely wide view or the view flattened to zero
    // width. The checks show that those views do not stop the red view and the white background
    // from being drawn.
    HeadlessScreen screen(window);
    auto image = screen.snapshot();
    EXPECT_EQ(platform::test::pixelAt(image, 15, 15), 0xFFFF0000u);
    EXPECT_EQ(platform::test::pixelAt(image, 50, 50), 0xFFFFFFFFu);
}
