/*
 * Drives a modal landing page in and out over a 320×480 window that holds a full-size content view
 * with a 48-point ad strip at the bottom. A manual clock makes every animation step only when a
 * test advances it. RecordingPage logs each appear and disappear hook and each animation end, with
 * its identifier, then passes the call on to the base class, so tests can compare the exact order
 * of a transition. A shared host delegate counts presentations and dismissals. Table-driven tests
 * rebuild the fixture for each case by calling TearDown and then SetUp.
 */
#include "landing/ZapriModalViewController.h"

#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"

#include "tests/support/ModalHostDelegate.h"

#include <gtest/gtest.h>

using namespace zapri;
using platform::Rect;
using platform::RefPtr;
using platform::View;
using platform::Window;

namespace {

// A page that writes down which animation ends reach it, under which
// identifier, and when its hooks are called.
class RecordingPage final : public ZapriModalViewController {
public:
    // adoptRef takes ownership of the freshly allocated page, so the returned Ref is its first
    // owner.
    static platform::Ref<RecordingPage> create() { return platform::adoptRef(*new RecordingPage); }
    std::vector<std::string> events;

    void landingPageDidAppear() override { events.push_back("appeared"); }
    // Notes whether the ad is still hidden when the page has gone. With the move transition, the
    // ad stays hidden behind its picture until the move back ends.
    void landingPageDidDisappear() override { events.push_back(adView() && adView()->isHidden() ? "disappeared, ad hidden" : "disappeared"); }

protected:
    // Each override logs and then calls the base handler, so the next step of the transition still
    // runs.
    void adStartAnimationDidStopWithAnimationID(const std::string& id, bool finished, const std::any& context) override
    {
        events.push_back("start " + id);
        ZapriModalViewController::adStartAnimationDidStopWithAnimationID(id, finished, context);
    }
    void fadeInDidStop(const std::string& id, bool finished, const std::any& context) override
    {
        events.push_back("fade-in " + id);
        ZapriModalViewController::fadeInDidStop(id, finished, context);
    }
    void fadeOutDidStop(const std::string& id, bool finished, const std::any& context) override
    {
        events.push_back("fade-out " + id);
        ZapriModalViewController::fadeOutDidStop(id, finished, context);
    }
    void adFinishAnimationDidStopWithAnimationID(const std::string& id, bool finished, const std::any& context) override
    {
        events.push_back("finish " + id);
        ZapriModalViewController::adFinishAnimationDidStopWithAnimationID(id, finished, context);
    }
};

// Looks up an animation by key, e.g. "position" becomes "viewAnimation.position" on the view's
// layer. Returns null when no such animation is attached.
const platform::Animation* viewAnimation(View& view, const char* keyPath)
{
    return view.layer().animationForKey(std::string("viewAnimation.") + keyPath);
}

// Chosen before the page comes up. In the cases below, both TwoViews and Nothing make a requested
// move transition fall back to none.
enum class KeyWindowContent {
    OneFullScreenView,
    TwoViews,
    Nothing, // the ad is in a window that is not key
};

class ZapriModalViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // From here on, animations advance only when m_clock is advanced.
        platform::Clock::setCurrent(&m_clock);
        platform::Application::shared().setStatusBarHidden(false);
        m_delegate.presented = m_delegate.dismissed = 0;
        m_otherWindow = nullptr;
        m_window = Window::create({ 0, 0, 320, 480 });
        m_content = View::create({ 0, 0, 320, 480 });
        m_window->addSubview(*m_content);
        // The ad sits at y 432, the bottom 48 points of the 480-point window; the way-out checks
        // expect it back at exactly this frame.
        m_adView = View::create({ 0, 432, 320, 48 });
        m_adView->setBackgroundColor(platform::Color::fromRGBA(0, 0, 1, 1));
        m_content->addSubview(*m_adView);
        m_window->makeKeyAndVisible();
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }
    void TearDown() override
    {
        // Sends away every page still up, advancing 2 s each time so each one finishes leaving.
        // The loop ends when no page is recorded as on screen.
        while (auto* page = ZapriModalViewController::onScreenModalViewController()) {
            page->relinquishScreen();
            m_clock.advance(2);
        }
        m_screen.reset();
        platform::Application::shared().setStatusBarHidden(false);
        platform::Clock::setCurrent(nullptr);
    }

    void arrangeKeyWindow(KeyWindowContent content)
    {
        if (content == KeyWindowContent::TwoViews)
            m_window->addSubview(View::create({ 0, 0, 10, 10 }));
        if (content == KeyWindowContent::Nothing) {
            // Making another window key means the window holding the ad is not key when the page
            // comes up.
            m_otherWindow = Window::create({ 0, 0, 320, 480 });
            m_otherWindow->makeKeyAndVisible();
        }
    }

    // Brings a page up and lets every animation on the way in end.
    platform::Ref<RecordingPage> pageOnScreen(int32_t animation)
    {
        auto page = RecordingPage::create();
        page->commandeerScreenFromAdView(*m_adView, animation, &m_delegate);
        // Two seconds outlasts the longest way in, a 0.72 s move followed by the 0.4 s fade-in.
        m_clock.advance(2);
        return page;
    }

    platform::ManualClock m_clock;
    zapri::testing::ModalHostDelegate m_delegate;
    RefPtr<Window> m_window;
    RefPtr<Window> m_otherWindow;
    RefPtr<View> m_content;
    RefPtr<View> m_adView;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

struct ComingUpCase {
    const char* name;
    int32_t animation;
    // The ad's y in its parent view, set before the page comes up.
    double adY;
    KeyWindowContent keyWindow;
    bool statusBarHidden;
    // The transition the page reports after coming up. An unknown request such as 7 is kept as is
    // but plays like none.
    int32_t transition;
    std::vector<std::string> events;
    double moveDuration; // of the first animation, 0 without one
    Rect snapshotTarget; // transition 2 only
    // The key window's sole view, which holds the ad: when it is smaller
    // than the screen, the picture moves in the window instead.
    Rect contentFrame { 0, 0, 320, 480 };
};

TEST_F(ZapriModalViewControllerTest, TransitionsOnTheWayIn)
{
    const std::vector<std::string> fadeInAtOnce { "start LandingPageFadeIn", "fade-in LandingPageFadeIn", "appeared" };
    const std::vector<std::string> expand { "start ZapriModalBackgroundExpand", "fade-in LandingPageFadeIn", "appeared" };
    const std::vector<std::string> move { "start ZapriModalAdMoveToTop", "fade-in LandingPageFadeIn", "appeared" };
    // The move's length depends on distance: from y 432 it takes 0.72 s, from 240 it takes 0.4 s.
    // The picture stops at y 20, under a shown status bar, or at 0 when the bar is hidden. An ad
    // already at y 20 skips the move. In the small-view case the ad sits at 52 inside a view at
    // 380, which puts it at 432 in the window.
    const ComingUpCase cases[] = {
        { "none", 0, 432, KeyWindowContent::OneFullScreenView, false, 0, fadeInAtOnce, 0, {} },
        { "unknown value", 7, 432, KeyWindowContent::OneFullScreenView, false, 7, fadeInAtOnce, 0, {} },
        { "backdrop", 1, 432, KeyWindowContent::OneFullScreenView, false, 1, expand, 0.4, {} },
        { "move from 432", 2, 432, KeyWindowContent::OneFullScreenView, false, 2, move, 0.72f, { 0, 20, 320, 48 } },
        { "move from 240", 2, 240, KeyWindowContent::OneFullScreenView, false, 2, move, 0.4f, { 0, 20, 320, 48 } },
        { "move, status bar hidden", 2, 432, KeyWindowContent::OneFullScreenView, true, 2, move, 0.72f, { 0, 0, 320, 48 } },
        { "snapshot already at the top", 2, 20, KeyWindowContent::OneFullScreenView, false, 2, fadeInAtOnce, 0, { 0, 20, 320, 48 } },
        { "move, small sole view", 2, 52, KeyWindowContent::OneFullScreenView, false, 2, move, 0.72f, { 0, 20, 320, 48 }, { 0, 380, 320, 100 } },
        { "move, key window with two views", 2, 432, KeyWindowContent::TwoViews, false, 0, fadeInAtOnce, 0, {} },
        { "move, key window without views", 2, 432, KeyWindowContent::Nothing, false, 0, fadeInAtOnce, 0, {} },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The loop runs inside one test, so the fixture is rebuilt by hand before each case.
        TearDown();
        SetUp();
        platform::Application::shared().setStatusBarHidden(testCase.statusBarHidden);
        arrangeKeyWindow(testCase.keyWindow);
        Window* keyBefore = platform::Application::shared().keyWindow();
        m_content->setFrame(testCase.contentFrame);
        m_adView->setFrame({ 0, testCase.adY, 320, 48 });
        // When the sole view is shorter than 480, the picture is expected in the window itself
        // rather than in that view.
        View* pictureHost = testCase.contentFrame.height() == 480 ? m_content.get() : m_window.get();

        auto page = RecordingPage::create();
        page->commandeerScreenFromAdView(*m_adView, testCase.animation, &m_delegate);
        EXPECT_EQ(page->transitionAnimation(), testCase.transition);
        EXPECT_EQ(m_delegate.presented, 1);
        // The page remembers the window that was key before it came up, so it can hand the
        // keyboard focus back on the way out.
        EXPECT_EQ(page->previousKeyWindow(), keyBefore);
        EXPECT_EQ(page->adView(), m_adView.get());

        if (testCase.transition == 1) {
            View* background = page->background();
            ASSERT_TRUE(background);
            EXPECT_EQ(background->superview(), m_window.get());
            // The backdrop is a mostly opaque dark grey that covers the application frame and
            // starts moving at once.
            EXPECT_EQ(background->backgroundColor(), platform::Color::white(0.2, 0.9));
            EXPECT_EQ(background->frame(), platform::Screen::applicationFrame());
            auto* animation = viewAnimation(*background, "position");
            ASSERT_TRUE(animation);
            EXPECT_DOUBLE_EQ(animation->duration(), testCase.moveDuration);
        }
        if (testCase.transition == 2) {
            auto* snapshot = page->screenshotOfAd();
            ASSERT_TRUE(snapshot);
            EXPECT_EQ(snapshot->superview(), pictureHost);
            EXPECT_EQ(snapshot->frame(), testCase.snapshotTarget);
            EXPECT_TRUE(m_adView->isHidden());
            auto* animation = viewAnimation(*snapshot, "position");
            EXPECT_EQ(bool(animation), testCase.moveDuration > 0);
            if (animation) {
                EXPECT_DOUBLE_EQ(animation->duration(), testCase.moveDuration);
                EXPECT_EQ(animation->timingFunction(), platform::TimingFunction::easeIn());
            }
        }
        // With nothing to move, commandeerScreenFromAdView starts the fade-in itself: the page is
        // key at once and its window's target alpha is already 1.
        if (testCase.moveDuration == 0) {
            // The fade-in has begun at once.
            EXPECT_TRUE(page->isKeyWindow());
            EXPECT_EQ(page->modalWindow()->alpha(), 1);
            ASSERT_TRUE(viewAnimation(*page->modalWindow(), "opacity"));
            EXPECT_DOUBLE_EQ(viewAnimation(*page->modalWindow(), "opacity")->duration(), 0.4);
        } else
            EXPECT_FALSE(page->isKeyWindow());

        // After 2 s every animation on the way in has ended and the page holds the whole screen.
        m_clock.advance(2);
        EXPECT_EQ(page->events, testCase.events);
        EXPECT_TRUE(page->isKeyWindow());
        EXPECT_EQ(page->modalWindow()->frame(), platform::Screen::bounds());
        EXPECT_EQ(page->view().superview(), page->modalWindow());
        EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), page.ptr());
        m_screen->snapshot();
    }
}

struct GoingAwayCase {
    const char* name;
    int32_t animation;
    // For none, the finish handler is called with an empty identifier, which is why its expected
    // entry is "finish " with a trailing space.
    const char* transitionBack; // the last animation's end
    double backDuration;
};

TEST_F(ZapriModalViewControllerTest, TransitionsOnTheWayOutAndCleanUp)
{
    const GoingAwayCase cases[] = {
        { "none", 0, "finish ", 0 },
        { "backdrop", 1, "finish ZapriModalBackgroundShrink", 0.4 },
        { "move", 2, "finish ZapriModalAdMoveToTop", 0.72f },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TearDown();
        SetUp();
        auto page = pageOnScreen(testCase.animation);
        page->events.clear();

        // The host delegate hears of the dismissal at once, before any animation, and the page
        // window starts a 0.4 s fade to alpha 0.
        page->relinquishScreen();
        EXPECT_EQ(m_delegate.dismissed, 1);
        EXPECT_EQ(page->modalWindow()->alpha(), 0);
        EXPECT_DOUBLE_EQ(viewAnimation(*page->modalWindow(), "opacity")->duration(), 0.4);
        if (auto* background = page->background()) {
            // The backdrop is grown to the full screen bounds first, so nothing shows through
            // while the page fades.
            EXPECT_EQ(background->frame(), platform::Screen::bounds()); // covers the screen while the page fades
        }

        // Once the fade ends, the window that was key before is key again and the page view has
        // been removed.
        m_clock.advance(0.4);
        EXPECT_TRUE(m_window->isKeyWindow());
        EXPECT_FALSE(page->view().superview());
        if (testCase.backDuration > 0) {
            // Going back: the ad is still hidden behind its picture, the record still names the page.
            EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), page.ptr());
            // The backdrop case moves the backdrop and the move case moves the ad's picture. Both
            // head back to the ad's own frame, taking as long as they did on the way in.
            View* moving = testCase.animation == 1 ? static_cast<View*>(page->background()) : page->screenshotOfAd();
            ASSERT_TRUE(moving);
            EXPECT_EQ(moving->frame(), Rect(0, 432, 320, 48));
            auto* animation = viewAnimation(*moving, "position");
            ASSERT_TRUE(animation);
            EXPECT_DOUBLE_EQ(animation->duration(), testCase.backDuration);
            if (testCase.animation == 2) {
                // The way back eases out, mirroring the ease-in on the way in.
                EXPECT_EQ(animation->timingFunction(), platform::TimingFunction::easeOut());
            }
            m_clock.advance(testCase.backDuration);
        }

        // The fade-out always comes before the disappear hook, and the transition's finish always
        // comes last.
        std::vector<std::string> expected { "fade-out LandingPageFadeOut", testCase.animation == 2 ? "disappeared, ad hidden" : "disappeared", testCase.transitionBack };
        EXPECT_EQ(page->events, expected);
        EXPECT_FALSE(m_adView->isHidden());
        // One subview in each view means the backdrop and the picture were both removed, leaving
        // only the content view and the ad.
        EXPECT_EQ(m_window->subviews().size(), 1u); // no backdrop left
        EXPECT_EQ(m_content->subviews().size(), 1u); // no picture left
        EXPECT_FALSE(page->adView());
        EXPECT_FALSE(page->modalWindow());
        EXPECT_FALSE(page->previousKeyWindow());
        EXPECT_FALSE(page->background());
        EXPECT_FALSE(page->screenshotOfAd());
        EXPECT_FALSE(ZapriModalViewController::onScreenModalViewController());
        // Both counts are still 1, so the delegate heard exactly one present and one dismiss for
        // the whole round trip.
        EXPECT_EQ(m_delegate.presented, 1);
        EXPECT_EQ(m_delegate.dismissed, 1);
    }
}

TEST_F(ZapriModalViewControllerTest, APageOpenedOverAnotherReplacesItWithoutATransition)
{
    auto older = pageOnScreen(1);
    older->events.clear();

    auto newer = RecordingPage::create();
    // A move transition was asked for, but a page opened over another comes up with none: the ad
    // stays visible and no picture is taken.
    newer->commandeerScreenFromAdView(*m_adView, 2, &m_delegate);
    EXPECT_EQ(newer->transitionAnimation(), 0);
    EXPECT_FALSE(newer->screenshotOfAd());
    EXPECT_FALSE(m_adView->isHidden());
    // The newer page records the original window, not the older page's window, as the one to give
    // focus back to.
    EXPECT_EQ(newer->previousKeyWindow(), m_window.get());
    EXPECT_TRUE(newer->isKeyWindow());
    EXPECT_FALSE(older->isKeyWindow());
    // The delegate is not told a second time, and the older page is still on record until the
    // newer one's fade-in ends.
    EXPECT_EQ(m_delegate.presented, 1);
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), older.ptr());

    // 0.4 s is the newer page's fade-in, after which the older page has been cleared away.
    m_clock.advance(0.4);
    // The older page left at once, unseen and unannounced.
    EXPECT_EQ(older->events, std::vector<std::string>({ "finish ", "disappeared" }));
    EXPECT_FALSE(older->modalWindow());
    EXPECT_FALSE(older->previousKeyWindow());
    EXPECT_EQ(m_window->subviews().size(), 1u); // its backdrop is gone
    EXPECT_EQ(m_delegate.dismissed, 0);
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), newer.ptr());
    EXPECT_TRUE(newer->isKeyWindow());

    // Sending away the newer page produces the only dismissal, so presented and dismissed balance
    // at one each.
    newer->relinquishScreen();
    m_clock.advance(0.4);
    EXPECT_EQ(m_delegate.presented, 1);
    EXPECT_EQ(m_delegate.dismissed, 1);
    EXPECT_TRUE(m_window->isKeyWindow());
    EXPECT_FALSE(ZapriModalViewController::onScreenModalViewController());
}

TEST_F(ZapriModalViewControllerTest, APageKeepsItselfAliveUntilItsCleanUp)
{
    platform::WeakPtr<ZapriModalViewController> weakPage;
    {
        auto page = RecordingPage::create();
        weakPage = page.ptr();
        // Once the page is on screen, it no longer needs the caller's reference to stay alive.
        page->commandeerScreenFromAdView(*m_adView, 1, &m_delegate);
    }
    m_clock.advance(2);
    ASSERT_TRUE(weakPage.get());
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), weakPage.get());

    weakPage.get()->relinquishScreen();
    m_clock.advance(2);
    // The page lets go of itself only after its clean-up, so the weak reference empties only then.
    EXPECT_FALSE(weakPage.get());
    EXPECT_FALSE(m_adView->isHidden());
    EXPECT_EQ(m_window->subviews().size(), 1u);
}

TEST_F(ZapriModalViewControllerTest, TheBasePageTurnsToEveryOrientation)
{
    // The base page, with no subclass hooks, is expected to accept all four orientations.
    auto page = ZapriModalViewController::create();
    for (auto orientation : { InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight })
        EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(orientation));
}

} // namespace

// A page sent away while it is still coming up (its page failed at once)
// goes once it is up, the usual way; asking again while it leaves, or once
// it has gone, changes nothing.
TEST_F(ZapriModalViewControllerTest, SentAwayWhileComingUp)
{
    auto page = RecordingPage::create();
    // The backdrop expand lasts 0.4 s, so at 0.1 s the page is still coming up.
    page->commandeerScreenFromAdView(*m_adView, ZapriModalTransitionBackgroundExpand, &m_delegate);
    m_clock.advance(0.1);
    page->relinquishScreen();
    // A second request while one is pending changes nothing, and the dismissal is not reported
    // while the page is still coming up.
    page->relinquishScreen();
    EXPECT_EQ(m_delegate.dismissed, 0);
    m_clock.advance(2);
    // After 2 s the page has come up in full and then left the usual way, in one unbroken
    // sequence.
    EXPECT_EQ(page->events, (std::vector<std::string> { "start ZapriModalBackgroundExpand", "fade-in LandingPageFadeIn", "appeared", "fade-out LandingPageFadeOut", "disappeared", "finish ZapriModalBackgroundShrink" }));
    EXPECT_EQ(m_delegate.presented, 1);
    EXPECT_EQ(m_delegate.dismissed, 1);
    EXPECT_FALSE(m_adView->isHidden());
    EXPECT_TRUE(m_window->isKeyWindow());
    EXPECT_FALSE(ZapriModalViewController::onScreenModalViewController());

    // Asking again after the page has gone adds no dismissal and no events.
    page->relinquishScreen();
    m_clock.advance(2);
    EXPECT_EQ(m_delegate.dismissed, 1);
    EXPECT_EQ(page->events.size(), 6u);
}
