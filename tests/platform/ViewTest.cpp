/*
 * Tests the view layer on a headless screen driven by a manual clock. It covers geometry and
 * coordinate conversion, subview order, tags and autoresizing, touch delivery through hit testing
 * and the responder chain, and block and layer animations with their delegates. It also covers
 * pixel rendering, flip transitions, allowed URL schemes and display-like frame drawing. The
 * fixture installs a ManualClock as the current clock so animations move only when a test advances
 * it, and tests sample layer presentation values or screen snapshots at chosen times.
 */
#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

using platform::test::pixelAt;

// Logs each touch phase with the first touch's location in its own coordinates, truncated to ints,
// so expectations are plain strings; a cancellation records no location.
class TouchRecorder : public View {
public:
    static Ref<TouchRecorder> create(Rect frame) { return adoptRef(*new TouchRecorder(frame)); }
    std::vector<std::string> events;
    void touchesBegan(const TouchSet& touches, Event&) override { record("began", touches); }
    void touchesMoved(const TouchSet& touches, Event&) override { record("moved", touches); }
    void touchesEnded(const TouchSet& touches, Event&) override { record("ended", touches); }
    void touchesCancelled(const TouchSet&, Event&) override { events.push_back("cancelled"); }

private:
    explicit TouchRecorder(Rect frame)
        : View(frame)
    {
    }
    void record(const char* what, const TouchSet& touches)
    {
        Point p = touches[0]->locationInView(this);
        events.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

// Counts touchesBegan calls that reach the controller when its plain view does not handle them.
class ForwardingController : public ViewController {
public:
    static Ref<ForwardingController> create() { return adoptRef(*new ForwardingController); }
    int began { 0 };
    void touchesBegan(const TouchSet&, Event&) override { ++began; }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&m_clock); }
    // Clearing the current clock keeps later tests from reading a clock that is destroyed with the
    // fixture.
    void TearDown() override { Clock::setCurrent(nullptr); }
    ManualClock m_clock;
};

} // namespace

TEST_F(ViewTest, GeometryAndConversions)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    auto outer = View::create({ 10, 20, 200, 100 });
    auto inner = View::create({ 5, 5, 50, 40 });
    window->addSubview(outer);
    outer->addSubview(inner);
    EXPECT_EQ(inner->window(), window.ptr());
    // The centre is the frame's midpoint in superview coordinates: 10 + 200/2 and 20 + 100/2.
    EXPECT_EQ(outer->center(), (Point { 110, 70 }));
    // Converting adds both origins: 5 + 10 and 5 + 20.
    EXPECT_EQ(inner->convertRectTo(inner->bounds(), window.ptr()), (Rect { 15, 25, 50, 40 }));
    EXPECT_EQ(window->convertPoint({ 0, 0 }, inner.ptr()), (Point { 15, 25 }));
    // A null view stands for window coordinates.
    EXPECT_EQ(inner->convertPoint({ 15, 25 }, nullptr), (Point { 0, 0 }));

    // A scaled view keeps its bounds; its frame grows around the centre.
    outer->setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(outer->bounds(), (Rect { 0, 0, 200, 100 }));
    // Scaling by 2 about the centre (110, 70): a width of 400 gives x = 110 - 200 = -90, and a
    // height of 200 gives y = 70 - 100 = -30.
    EXPECT_EQ(outer->frame(), (Rect { -90, -30, 400, 200 }));
    // Inner's origin (5, 5) doubles to (10, 10) past outer's new origin (-90, -30), giving (-80,
    // -20), and its size doubles to 100 by 80.
    EXPECT_EQ(inner->convertRectTo(inner->bounds(), window.ptr()), (Rect { -80, -20, 100, 80 }));
    // Converting a view's frame from its superview gives its own bounds
    // for an untransformed view.
    EXPECT_EQ(inner->convertRect(inner->frame(), outer.ptr()), inner->bounds());
}

TEST_F(ViewTest, TreeOperationsTagsAndAutoresizing)
{
    auto root = View::create({ 0, 0, 100, 100 });
    // Views made without a frame or tag report tag 0, so b prints as "0".
    auto a = View::create(), b = View::create(), c = View::create();
    a->setTag(1);
    c->setTag(3);
    root->addSubview(a);
    root->addSubview(b);
    // Subviews list back to front; c goes just below b, giving a, c, b, which prints as "130".
    root->insertSubviewBelow(c, b);
    auto order = [&] {
        std::string text;
        for (auto& view : root->subviews())
            text += std::to_string(view->tag());
        return text;
    };
    EXPECT_EQ(order(), "130");
    root->bringSubviewToFront(a);
    EXPECT_EQ(order(), "301");
    root->sendSubviewToBack(b);
    EXPECT_EQ(order(), "031");
    EXPECT_EQ(root->viewWithTag(3), c.ptr());
    EXPECT_EQ(root->viewWithTag(7), nullptr);
    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(order(), "01");

    auto stretchy = View::create({ 10, 10, 80, 20 });
    stretchy->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    root->addSubview(stretchy);
    root->setFrame({ 0, 0, 200, 150 });
    // The flexible width absorbs the 100 extra points (80 to 180) while the side margins stay put;
    // the flexible top margin absorbs the 50 extra height, moving y from 10 to 60.
    EXPECT_EQ(stretchy->frame(), (Rect { 10, 60, 180, 20 }));
}

TEST_F(ViewTest, TouchesGoToTheHitViewAndUpTheResponderChain)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    auto recorder = TouchRecorder::create({ 100, 100, 50, 50 });
    window->addSubview(recorder);
    auto hidden = View::create({ 0, 0, 320, 480 });
    hidden->setHidden(true);
    window->addSubview(hidden); // hidden views take no touches
    HeadlessScreen screen(window);
    // (110, 120) falls in the recorder at local (10, 20); the hidden view covering the window is
    // passed over.
    screen.touchDown({ 110, 120 });
    screen.touchMove({ 170, 120 }); // moves leave the view: still its touch
    screen.touchUp({ 170, 121 });
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "began 10,20", "moved 70,20", "ended 70,21" }));

    recorder->setUserInteractionEnabled(false);
    screen.tap({ 110, 120 });
    // With interaction disabled the tap adds nothing to the three recorded events.
    EXPECT_EQ(recorder->events.size(), 3u);

    // A plain view hands its touches to its controller.
    auto controller = ForwardingController::create();
    auto& plain = controller->view();
    plain.setFrame({ 0, 300, 320, 100 });
    window->addSubview(plain);
    screen.tap({ 10, 310 });
    EXPECT_EQ(controller->began, 1);
}

TEST_F(ViewTest, AnimationBlocksAnimateAndReportTheirEnd)
{
    // The listener derives from CanMakeWeakPtr so the animation can refer to it without owning it.
    struct Listener : virtual CanMakeWeakPtr {
        std::vector<std::string> stops;
        void didStop(const std::string& identifier, bool finished, const std::any& context)
        {
            stops.push_back(identifier + (finished ? " finished " : " stopped ") + std::any_cast<std::string>(context));
        }
    } listener;
    auto view = View::create({ 0, 0, 100, 100 });
    view->setAlpha(0);
    // The context value is handed back to the stop callback as a std::any, cast there to
    // std::string.
    View::beginAnimations("fade", std::string("ctx"));
    View::setAnimationDuration(0.75);
    View::setAnimationCurve(AnimationCurve::Linear);
    View::setAnimationDelegate(&listener, &Listener::didStop);
    view->setAlpha(1);
    view->setFrame({ 100, 0, 100, 100 });
    View::commitAnimations();

    EXPECT_EQ(view->alpha(), 1); // the model value changes at once
    double start = m_clock.monotonicTime();
    auto at = [&](double t) { return view->layer().presentationValues(start + t); };
    EXPECT_NEAR(at(0).opacity, 0, 1e-9);
    // With the linear curve, halfway through the 0.75 s animation (0.375 s) opacity is 0.5, and
    // position.x, the centre, has moved from 50 to 100.
    EXPECT_NEAR(at(0.375).opacity, 0.5, 1e-9);
    EXPECT_NEAR(at(0.375).position.x, 100, 1e-9);
    // 0.7 s is still before the end and 0.8 s is past it, so the callback fires only on the second
    // advance, after which the layer holds no animations.
    m_clock.advance(0.7);
    EXPECT_TRUE(listener.stops.empty());
    m_clock.advance(0.1);
    EXPECT_EQ(listener.stops, (std::vector<std::string> { "fade finished ctx" }));
    EXPECT_NEAR(at(1).opacity, 1, 1e-9);
    EXPECT_TRUE(view->layer().animationKeys().empty());
}

TEST_F(ViewTest, AnimationDelegatesAreHeldWeaklyAndMayTakeNoArguments)
{
    std::vector<std::string> stops;
    struct Target : Object {
        Target(std::vector<std::string>& stops, std::string name)
            : stops(stops)
            , name(std::move(name))
        {
        }
        void didStop() { stops.push_back(name); }
        std::vector<std::string>& stops;
        std::string name;
    };
    Ref<Target> stays = adoptRef(*new Target(stops, "stays"));
    RefPtr<Target> goes = adoptRef(*new Target(stops, "goes"));
    for (Target* target : { stays.ptr(), goes.get() }) {
        View::beginAnimations();
        View::setAnimationDuration(0.5);
        View::setAnimationDelegate(target, &Target::didStop);
        View::commitAnimations();
    }
    // Releasing goes leaves it with no owner, and the finished animation then calls only the
    // target still alive.
    goes = nullptr;
    m_clock.advance(0.6);
    EXPECT_EQ(stops, (std::vector<std::string> { "stays" }));
}

TEST_F(ViewTest, KeyframeAnimationsFillForwardsUntilRemoved)
{
    struct Delegate : AnimationDelegate {
        std::vector<bool> stops;
        void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
    } delegate;
    auto view = View::create({ 0, 0, 40, 40 });
    auto pulse = KeyframeAnimation::create("transform");
    // The key times are fractions of 0.5 s: at 0.2 s (0.4) the scale is 1.4, and at 0.1 s (0.2) it
    // is halfway from 1 to 1.4, giving 1.2.
    pulse->setValues({ Transform3D::identity(), Transform3D::scale(1.4, 1.4, 1), Transform3D::scale(0.001, 0.001, 1) });
    pulse->setKeyTimes({ 0, 0.4, 1 });
    pulse->setDuration(0.5);
    pulse->setRemovedOnCompletion(false);
    // Kept after completion with forward fill, the layer shows the last keyframe until the
    // animation is removed; removal then restores identity without a second callback.
    pulse->setFillMode(FillMode::Forwards);
    pulse->setDelegate(&delegate);
    view->layer().addAnimation(pulse, "pulse");
    double start = m_clock.monotonicTime();
    EXPECT_NEAR(view->layer().presentationValues(start + 0.2).transform.affine().a, 1.4, 1e-9);
    EXPECT_NEAR(view->layer().presentationValues(start + 0.1).transform.affine().a, 1.2, 1e-9);
    m_clock.advance(1.0);
    EXPECT_EQ(delegate.stops, (std::vector<bool> { true }));
    EXPECT_NEAR(view->layer().presentationValues(m_clock.monotonicTime()).transform.affine().a, 0.001, 1e-9); // stays shrunk
    view->layer().removeAnimationForKey("pulse");
    EXPECT_EQ(delegate.stops.size(), 1u); // not told twice
    EXPECT_NEAR(view->layer().presentationValues(m_clock.monotonicTime()).transform.affine().a, 1, 1e-9);

    // Removed before its end: told, not finished.
    auto fade = BasicAnimation::create("opacity");
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDelegate(&delegate);
    view->layer().addAnimation(fade, "fade");
    // The fade is removed before any time passes, so its delegate is told finished = false.
    view->layer().removeAllAnimations();
    EXPECT_EQ(delegate.stops, (std::vector<bool> { true, false }));
}

TEST_F(ViewTest, RenderingBackgroundsOpacityAndOwnDrawing)
{
    class Cross : public View {
    public:
        static Ref<Cross> create(Rect frame) { return adoptRef(*new Cross(frame)); }
        // Fills only a 10 by 10 blue square at the view's origin, leaving the rest of its 20 by 20
        // frame showing the white window.
        void drawRect(GraphicsContext& context, Rect) override
        {
            context.setFillColor(Color::fromRGBA(0, 0, 1, 1));
            context.fillRect({ 0, 0, 10, 10 });
        }

    private:
        explicit Cross(Rect frame)
            : View(frame)
        {
        }
    };
    auto window = Window::create({ 0, 0, 100, 100 });
    window->setBackgroundColor(Color::whiteColor());
    auto red = View::create({ 10, 10, 20, 20 });
    red->setBackgroundColor(Color::fromRGBA(1, 0, 0, 1));
    window->addSubview(red);
    auto half = View::create({ 50, 10, 20, 20 });
    half->setBackgroundColor(Color::black());
    half->setAlpha(0.5);
    window->addSubview(half);
    auto drawn = Cross::create({ 10, 50, 20, 20 });
    window->addSubview(drawn);
    auto gone = View::create({ 50, 50, 20, 20 });
    gone->setBackgroundColor(Color::black());
    gone->setHidden(true);
    window->addSubview(gone);

    HeadlessScreen screen(window);
    auto image = screen.snapshot();
    EXPECT_EQ(pixelAt(image, 15, 15), 0xFFFF0000u);
    uint32_t grey = pixelAt(image, 55, 15);
    // Black at alpha 0.5 over white gives a red channel near 128.
    EXPECT_NEAR(int((grey >> 16) & 0xFF), 128, 2);
    // (12, 52) is (2, 2) inside the drawn square.
    EXPECT_EQ(pixelAt(image, 12, 52), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(image, 25, 65), 0xFFFFFFFFu); // outside the drawn square
    EXPECT_EQ(pixelAt(image, 55, 55), 0xFFFFFFFFu);
}

TEST_F(ViewTest, FlipTransitionTurnsFromOldToNewContent)
{
    auto window = Window::create({ 0, 0, 100, 50 });
    auto banner = View::create({ 0, 0, 100, 50 });
    window->addSubview(banner);
    auto oldView = View::create({ 0, 0, 100, 50 });
    oldView->setBackgroundColor(Color::fromRGBA(1, 0, 0, 1));
    banner->addSubview(oldView);
    auto newView = View::create({ 0, 0, 100, 50 });
    newView->setBackgroundColor(Color::fromRGBA(0, 0, 1, 1));

    View::beginAnimations("newZapriAd");
    View::setAnimationDuration(0.7);
    // Subview changes made between here and commit become the transition's new content on banner,
    // and the old content turns away over 0.7 s.
    View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, banner, TransitionCache::Yes);
    banner->addSubview(newView);
    oldView->removeFromSuperview();
    View::commitAnimations();

    HeadlessScreen screen(window);
    m_clock.advance(0.1);
    auto early = screen.snapshot();
    EXPECT_EQ(pixelAt(early, 50, 25), 0xFFFF0000u); // the old content, turning away
    // Edges away from the turning view show black, not the window's colour.
    EXPECT_EQ(pixelAt(early, 1, 25), 0xFF000000u); // squeezed: the edges show the background
    m_clock.advance(0.5);
    auto late = screen.snapshot();
    EXPECT_EQ(pixelAt(late, 50, 25), 0xFF0000FFu);
    m_clock.advance(0.2);
    auto done = screen.snapshot();
    // After 0.8 s the flip is over and the new content covers the full width.
    EXPECT_EQ(pixelAt(done, 1, 25), 0xFF0000FFu);
}

TEST(Application, HandsOnlyAllowedSchemesToTheSystem)
{
    std::vector<std::string> opened;
    Application::shared().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Each of the six allowed URLs reaches the opener, which the refused four below never do, so
    // the opener is called exactly six times.
    for (const char* url : { "http://127.0.0.1/landing", "https://example.com/x?y=1", "mailto:a@example.com", "tel:+15555550123", "sms:+1555", "itms-apps://itunes.apple.com/app/id1" })
        EXPECT_TRUE(Application::shared().openURL(url)) << url;
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "not a url", "ftp://example.com/" })
        EXPECT_FALSE(Application::shared().openURL(url)) << url;
    EXPECT_EQ(opened.size(), 6u);
    // Application::shared() persists between tests, so the capturing opener is cleared before the
    // captured vector goes away.
    Application::shared().setURLOpener(nullptr);
}

// A program without a display may have the headless screen draw frames as a
// display would: a view is drawn without anyone asking for a snapshot, again
// when it asks for it, and not while nothing changes.
TEST(HeadlessScreenFrames, DrawLikeADisplayWhenSomethingChanged)
{
    class Counter : public View {
    public:
        static Ref<Counter> create(Rect frame) { return adoptRef(*new Counter(frame)); }
        void drawRect(GraphicsContext&, Rect) override { ++draws; }
        int draws { 0 };

    private:
        explicit Counter(Rect frame)
            : View(frame)
        {
        }
    };
    auto window = Window::create({ 0, 0, 40, 40 });
    auto counter = Counter::create({ 0, 0, 10, 10 });
    window->addSubview(counter);
    HeadlessScreen screen(window);
    // A predicate that is never true runs the loop for the full 0.1 s.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(counter->draws, 0); // only snapshots draw by default

    screen.drawFramesLikeADisplay(100);
    // Once frame drawing starts, the first frame draws the view without any snapshot.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return counter->draws == 1; }, 2.0));
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(counter->draws, 1); // nothing changed

    counter->setNeedsDisplay();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return counter->draws == 2; }, 2.0));
    // framesDrawn counts only frames that drew something, not every pass of the run loop.
    EXPECT_EQ(screen.framesDrawn(), 2u);
}
