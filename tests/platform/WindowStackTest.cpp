/*
 * Tests a window stack drawn through a HeadlessScreen. Shown windows are composited bottom to top
 * with their alpha. Taps go to the key window first and otherwise to the topmost window containing
 * the point, and keys go to the key window. An animation block driven by a ManualClock fades a
 * window in. Each test makes its base window key and visible before building the screen on it, and
 * the windows added later reach the screen without being passed to it.
 */
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/Button.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::test::pixelAt;

namespace {

// Returns a new window of the given frame filled with a solid background but not yet shown, so
// callers decide whether it becomes visible or key.
Ref<Window> windowWithColor(Rect frame, Color color)
{
    auto window = Window::create(frame);
    window->setBackgroundColor(color);
    return window;
}

// A view that counts the taps and keys it receives.
class Recorder : public View {
public:
    static Ref<Recorder> create(Rect frame) { return adoptRef(*new Recorder(frame)); }
    // Assumes at least one touch. The location is converted into this view's coordinates, so a tap
    // at screen (30, 110) on a window at (20, 100) records (10, 10).
    void touchesEnded(const TouchSet& touches, Event&) override
    {
        ++taps;
        lastLocation = touches.front()->locationInView(this);
    }
    // Returning true reports the key as handled, which is the value screen.keyDown hands back to
    // the test.
    bool keyDown(Key key) override
    {
        keys.push_back(key);
        return true;
    }
    int taps { 0 };
    Point lastLocation;
    std::vector<Key> keys;

private:
    explicit Recorder(Rect frame)
        : View(frame)
    {
    }
};

} // namespace

TEST(WindowStack, DrawsShownWindowsBottomToTopWithTheirAlpha)
{
    auto base = windowWithColor({ 0, 0, 320, 480 }, Color::fromRGBA(1, 0, 0, 1));
    base->makeKeyAndVisible();
    HeadlessScreen screen(base);
    auto modal = windowWithColor({ 0, 0, 320, 480 }, Color::fromRGBA(0, 0, 1, 1));
    auto corner = windowWithColor({ 200, 300, 100, 100 }, Color::fromRGBA(0, 1, 0, 1));

    struct Case {
        const char* name;
        std::function<void()> change;
        uint32_t middle;
        uint32_t inCorner;
    };
    // The cases run in order and each builds on the windows' state left by the ones before, so the
    // table cannot be reordered. In the half-faded case, blue at alpha 0.5 over red gives 127.5 in
    // both compared bytes of the middle pixel, hence the expected 0x80.
    const Case cases[] = {
        { "only the screen's window", [] {}, 0xFFFF0000, 0xFFFF0000 },
        { "a window made visible goes on top", [&] { corner->makeVisible(); }, 0xFFFF0000, 0xFF00FF00 },
        { "a window at alpha 0 is not drawn", [&] { modal->setAlpha(0); modal->makeKeyAndVisible(); }, 0xFFFF0000, 0xFF00FF00 },
        { "half faded in over the others", [&] { modal->setAlpha(0.5); }, 0xFF800080, 0xFF008080 },
        { "fully in", [&] { modal->setAlpha(1); }, 0xFF0000FF, 0xFF0000FF },
        { "made key again, the corner goes back on top", [&] { corner->makeKeyAndVisible(); }, 0xFF0000FF, 0xFF00FF00 },
        { "hidden windows leave the screen", [&] { corner->setHidden(true); modal->setHidden(true); }, 0xFFFF0000, 0xFFFF0000 },
        { "shown again in their place", [&] { modal->setHidden(false); }, 0xFF0000FF, 0xFF0000FF },
        { "removed from the screen", [&] { modal->removeFromScreen(); }, 0xFFFF0000, 0xFFFF0000 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.change();
        auto image = screen.snapshot();
        // The middle point (160, 100) is checked on bits 16–23 and the low byte. The tolerance of
        // 2 absorbs rounding of blended values such as 127.5.
        EXPECT_NEAR(pixelAt(*image, 160, 100) >> 16 & 0xFF, testCase.middle >> 16 & 0xFF, 2);
        EXPECT_NEAR(pixelAt(*image, 160, 100) & 0xFF, testCase.middle & 0xFF, 2);
        // The point (250, 350) lies inside the 100×100 corner window at (200, 300) and is checked
        // on bits 8–15 and the low byte.
        EXPECT_NEAR(pixelAt(*image, 250, 350) >> 8 & 0xFF, testCase.inCorner >> 8 & 0xFF, 2);
        EXPECT_NEAR(pixelAt(*image, 250, 350) & 0xFF, testCase.inCorner & 0xFF, 2);
    }

    // A destroyed window leaves the stack, and the keys go to the window
    // under it.
    corner->setHidden(false);
    // Unhidden and made key so that the corner window is both on the stack and key before it goes
    // away.
    corner->makeKeyAndVisible();
    EXPECT_EQ(Application::shared().keyWindow(), corner.ptr());
    Window* cornerPointer = corner.ptr();
    // Replacing the test's Ref is expected to destroy the window. The saved raw pointer is only
    // compared afterwards, never dereferenced.
    corner = windowWithColor({}, Color::black());
    auto windows = Application::shared().windows();
    EXPECT_EQ(std::count(windows.begin(), windows.end(), cornerPointer), 0);
    // The modal window was removed in the last case, so the base window is the only one left to
    // become key.
    EXPECT_EQ(Application::shared().keyWindow(), base.ptr());
    // An exact match is possible here because only the opaque red base window covers this point.
    EXPECT_EQ(pixelAt(*screen.snapshot(), 250, 350), 0xFFFF0000u);
}

TEST(WindowStack, TouchesAndKeysGoToTheTopmostWindowThatContainsThePoint)
{
    auto base = Window::create({ 0, 0, 320, 480 });
    auto underneath = Recorder::create({ 0, 0, 320, 480 });
    base->addSubview(underneath);
    base->makeKeyAndVisible();
    // The screen is built on the base window only after it is key and visible.
    HeadlessScreen screen(base);

    // The panel spans (20, 100) to (300, 300), and its Recorder fills it.
    auto panel = Window::create({ 20, 100, 280, 200 });
    auto onPanel = Recorder::create({ 0, 0, 280, 200 });
    panel->addSubview(onPanel);
    panel->makeKeyAndVisible();

    // (30, 110) falls inside the panel. The next tap at (10, 50) lies above the panel and reaches
    // the base window's Recorder.
    screen.tap({ 30, 110 });
    EXPECT_EQ(onPanel->taps, 1);
    EXPECT_EQ(onPanel->lastLocation, (Point { 10, 10 }));
    screen.tap({ 10, 50 });
    EXPECT_EQ(underneath->taps, 1);
    // The key goes to the key window, the panel, whose Recorder handles it.
    EXPECT_TRUE(screen.keyDown(Key::Escape));
    EXPECT_EQ(onPanel->keys, std::vector<Key> { Key::Escape });

    // The key window goes first even under another window.
    auto cover = Window::create({ 0, 0, 320, 480 });
    // The cover is made visible but not key, so it lies on top without taking the keys. It has no
    // Recorder, so taps it takes are counted nowhere.
    cover->makeVisible();
    // The key window is tried first and contains the point, so it wins over the cover.
    screen.tap({ 30, 110 });
    EXPECT_EQ(onPanel->taps, 2);
    // Outside the key window's frame the topmost window, the cover, takes the tap, so the count
    // underneath stays at 1.
    screen.tap({ 10, 50 });
    EXPECT_EQ(underneath->taps, 1);

    // Hidden or faded-out windows take nothing.
    cover->setAlpha(0);
    // With the cover at alpha 0 and the panel hidden, the tap falls through both to the base
    // window.
    panel->setHidden(true);
    screen.tap({ 30, 110 });
    EXPECT_EQ(underneath->taps, 2);
    // With the key window hidden, no window takes the key and keyDown reports false.
    EXPECT_FALSE(screen.keyDown(Key::Return));
}

TEST(WindowStack, AModalWindowFadesInOverTheApplicationsWindow)
{
    ManualClock clock;
    // Makes animation time advance only through clock.advance. The clock is reset at the end so
    // that later tests use the default clock.
    Clock::setCurrent(&clock);
    auto base = windowWithColor({ 0, 0, 320, 480 }, Color::whiteColor());
    base->makeKeyAndVisible();
    HeadlessScreen screen(base);
    auto modal = windowWithColor({ 0, 0, 320, 480 }, Color::black());
    modal->setAlpha(0);
    // Starts at alpha 0, so the fade runs from the white base to black.
    modal->makeKeyAndVisible();

    bool finished = false;
    // The alpha change made between beginAnimations and commitAnimations runs over 0.4 s with a
    // linear curve.
    View::beginAnimations("LandingPageFadeIn");
    View::setAnimationDuration(0.4);
    View::setAnimationCurve(AnimationCurve::Linear);
    View::setAnimationDidStop([&](const std::string&, bool, const std::any&) { finished = true; });
    modal->setAlpha(1);
    View::commitAnimations();

    struct Step {
        double seconds;
        int grey;
    };
    // The advances add up to 0, 0.2 and 0.4 s. At 0.2 s the linear alpha is 0.5, so black over
    // white leaves 127.5 in the low byte, which is checked against 128 within 3. At 0.4 s the
    // pixel is fully black.
    for (auto step : { Step { 0, 255 }, Step { 0.2, 128 }, Step { 0.2, 0 } }) {
        clock.advance(step.seconds);
        EXPECT_NEAR(int(pixelAt(*screen.snapshot(), 160, 240) & 0xFF), step.grey, 3);
    }
    // The stop callback is expected to have run once the full duration has elapsed.
    EXPECT_TRUE(finished);
    Clock::setCurrent(nullptr);
}
