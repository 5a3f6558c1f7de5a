/*
 * Runs the life of a full-screen landing page as a chain of animation callbacks.
 * commandeerScreenFromAdView picks a transition: a backdrop grows out of the ad, a picture of the
 * ad slides to the top, or nothing moves. The end of that transition fades in the page's own
 * window, and fadeInDidStop records the page as on screen and sends any older page away.
 * relinquishScreen fades the window out, fadeOutDidStop plays the transition backwards, and
 * adFinishAnimationDidStopWithAnimationID removes every piece and drops the self-reference taken
 * at the start. The page state stops a relinquish from acting before the fade-in ends or from
 * running twice.
 */
#include "landing/ZapriModalViewController.h"

#include "adcore/ZapriDelegate.h"
#include "platform/graphics/Color.h"
#include "platform/system/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"

#include <algorithm>
#include <utility>

namespace zapri {

using platform::Application;
using platform::Rect;
using platform::View;
using platform::Window;

namespace {

// The backdrop grows and shrinks over backgroundDuration; the page's window fades in and out over
// fadeDuration.
constexpr double backgroundDuration = 0.4;
constexpr double fadeDuration = 0.4;

platform::Color backgroundColor()
{
    return platform::Color::white(0.2, 0.9);
}

// The ad moves at a speed of 480 points per 0.8 s, timed from where it
// leaves on the way in (and arrives on the way back).
double adMoveDuration(double y)
{
    // Example: an ad leaving from y = 240 moves for 240 / 480 × 0.8 = 0.4 s, while one already at
    // y = 0 gets no time. The result passes through float, so it keeps single precision only.
    return static_cast<float>(y / 480.0 * 0.8);
}

platform::RefPtr<ZapriModalViewController>& onScreenRecord()
{
    // The record is allocated once and never freed, so it lives until the process ends.
    static auto* record = new platform::RefPtr<ZapriModalViewController>;
    return *record;
}

} // namespace

ZapriModalViewController::ZapriModalViewController() = default;

ZapriModalViewController::~ZapriModalViewController() = default;

ZapriModalViewController* ZapriModalViewController::onScreenModalViewController()
{
    return onScreenRecord().get();
}

bool ZapriModalViewController::isKeyWindow() const
{
    // False when the page has no window, that is, before it commandeers the screen or after its
    // clean-up.
    return m_modalWindow && Application::shared().keyWindow() == m_modalWindow.get();
}

void ZapriModalViewController::commandeerScreenFromAdView(View& adView, int32_t animation, ZapriDelegate* delegate)
{
    platform::Ref<ZapriModalViewController> protectedThis { *this }; // the hooks and the delegate may let the page go
    // This reference is released only in adFinishAnimationDidStopWithAnimationID, whichever path
    // reaches it.
    m_keptAliveUntilCleanUp = this;
    m_pageState = PageState::ComingUp;
    m_relinquishesWhenUp = false;
    m_adView = &adView;
    m_delegate = delegate;

    // A page that replaces one already on screen takes over that page's previous key window, so
    // the screen returns to what was there before either page. The host is told about a
    // full-screen modal only for the first page.
    auto* onScreen = onScreenModalViewController();
    if (onScreen)
        m_previousKeyWindow = onScreen->previousKeyWindow();
    else {
        m_previousKeyWindow = Application::shared().keyWindow();
        if (auto* host = m_delegate.get())
            host->willPresentFullScreenModal();
    }

    // The root view goes into the new window before the hook builds content inside the root view's
    // bounds.
    m_modalWindow = Window::create(platform::Screen::bounds());
    m_modalWindow->addSubview(view());
    loadViewWithBounds(view().bounds());

    // Over another page there is never a transition, whatever was asked for.
    if (onScreen) {
        m_transitionAnimation = ZapriModalTransitionNone;
        fadeInAtOnce();
        return;
    }
    if (animation == ZapriModalTransitionAdMoveToTop) {
        auto* keyWindow = Application::shared().keyWindow();
        // The ad is moved only when the key window has exactly one subview. Otherwise the request
        // falls back to no transition, and transitionAnimation records the transition actually
        // used.
        if (keyWindow && keyWindow->subviews().size() == 1) {
            m_transitionAnimation = ZapriModalTransitionAdMoveToTop;
            moveAdToTop();
        } else {
            m_transitionAnimation = ZapriModalTransitionNone;
            fadeInAtOnce();
        }
        return;
    }
    m_transitionAnimation = animation;
    // Any value other than BackgroundExpand and AdMoveToTop fades in at once, yet is still stored
    // as given.
    if (animation == ZapriModalTransitionBackgroundExpand)
        expandBackground();
    else
        fadeInAtOnce();
}

void ZapriModalViewController::fadeInAtOnce()
{
    // Called directly like this, the end of the transition runs synchronously, so the fade-in
    // begins within the same call.
    adStartAnimationDidStopWithAnimationID("LandingPageFadeIn", true, {});
}

void ZapriModalViewController::expandBackground()
{
    Window* adWindow = m_adView->window();
    if (!adWindow) {
        // An ad view that is not on screen has nothing to grow out of.
        fadeInAtOnce();
        return;
    }
    // The backdrop starts over the ad, in the coordinates of the ad's window. The window owns it,
    // and the page holds it only weakly.
    auto background = View::create(adWindow->convertRect(m_adView->frame(), m_adView->superview()));
    background->setBackgroundColor(backgroundColor());
    adWindow->addSubview(background);
    m_background = background.ptr();

    View::beginAnimations("ZapriModalBackgroundExpand");
    View::setAnimationDuration(backgroundDuration);
    View::setAnimationDelegate(this, &ZapriModalViewController::adStartAnimationDidStopWithAnimationID);
    // The backdrop grows to the application frame, and the end of that growth starts the page's
    // fade-in.
    background->setFrame(platform::Screen::applicationFrame());
    View::commitAnimations();
}

void ZapriModalViewController::moveAdToTop()
{
    Window* adWindow = m_adView->window();
    if (!adWindow) {
        fadeInAtOnce();
        return;
    }
    Application& application = Application::shared();
    // A hidden status bar counts as an empty rect, so the target below then sits at y = 0.
    Rect statusBar = application.isStatusBarHidden() ? Rect {} : application.statusBarFrame();
    Rect applicationFrame = platform::Screen::applicationFrame();

    // A window whose one subview fills the screen (give or take a point)
    // moves the picture inside that subview, so that it slides in the same
    // coordinates as the content.
    View* host = adWindow;
    if (adWindow->subviews().size() == 1) {
        View& sole = adWindow->subviews().front().get();
        Rect soleBounds = sole.bounds();
        // Example with no status bar and a 320×460 application frame: a 320×460 subview gives 780
        // + 1 > 780 and qualifies, while a 320×459 one gives 780 > 780 and does not. A shown
        // 320×20 bar adds 340 to the left side of the comparison.
        if (statusBar.width() + statusBar.height() + soleBounds.width() + soleBounds.height() + 1 > applicationFrame.width() + applicationFrame.height())
            host = &sole;
    }

    // The ad's content is captured as a still picture and the live ad view is hidden, so only the
    // picture moves.
    auto picture = platform::imageOfViewContent(*m_adView, platform::Clock::current().monotonicTime());
    m_screenshotOfAd = platform::ImageView::create(std::move(picture));
    m_screenshotOfAd->setFrame(host->convertRect(m_adView->frame(), m_adView->superview()));
    host->addSubview(*m_screenshotOfAd);
    m_adView->setHidden(true);

    // The target spans the full window width at the ad's own height, just under the status bar.
    // Taking the minimum of the bar's width and height gives its thickness in either orientation,
    // for example 20 for a 320×20 bar.
    Rect target { 0, std::min(statusBar.width(), statusBar.height()), adWindow->bounds().width(), m_adView->bounds().height() };
    // The picture is already in place, so there is nothing to animate and the fade-in starts at
    // once.
    if (m_screenshotOfAd->frame() == target) {
        fadeInAtOnce();
        return;
    }
    View::beginAnimations("ZapriModalAdMoveToTop");
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationCurve(platform::AnimationCurve::EaseIn);
    // The duration is worked out from the picture's current y.
    View::setAnimationDuration(adMoveDuration(m_screenshotOfAd->frame().y()));
    View::setAnimationDelegate(this, &ZapriModalViewController::adStartAnimationDidStopWithAnimationID);
    m_screenshotOfAd->setFrame(target);
    View::commitAnimations();
}

void ZapriModalViewController::adStartAnimationDidStopWithAnimationID(const std::string&, bool, const std::any&)
{
    if (!m_modalWindow)
        return; // cleaned up meanwhile
    // The window becomes key at alpha 0 and only then fades to 1.
    m_modalWindow->setAlpha(0);
    m_modalWindow->makeKeyAndVisible();
    View::beginAnimations("LandingPageFadeIn");
    View::setAnimationDuration(fadeDuration);
    View::setAnimationDelegate(this, &ZapriModalViewController::fadeInDidStop);
    m_modalWindow->setAlpha(1);
    View::commitAnimations();
}

void ZapriModalViewController::fadeInDidStop(const std::string&, bool, const std::any&)
{
    platform::Ref<ZapriModalViewController> protectedThis { *this }; // the older page's clean-up runs first
    // The older page is sent away only once this page is fully up. Because this window is now key,
    // the older page takes the quiet path in relinquishScreen.
    if (platform::RefPtr<ZapriModalViewController> older = onScreenRecord(); older && older.get() != this)
        older->relinquishScreen();
    // This is set after the older page's clean-up, which clears the record only while it still
    // names that older page.
    onScreenRecord() = this;
    m_pageState = PageState::Up;
    landingPageDidAppear();
    // A relinquish asked for on the way up runs now, through the full fade-out.
    if (std::exchange(m_relinquishesWhenUp, false))
        relinquishScreen();
}

void ZapriModalViewController::relinquishScreen()
{
    platform::Ref<ZapriModalViewController> protectedThis { *this }; // the clean-up lets the page go
    if (m_pageState == PageState::ComingUp) {
        // Until it is up, it would be taken for a page that a newer one
        // replaced, and the host would never hear that the screen is back.
        m_relinquishesWhenUp = true;
        return;
    }
    // A second call while leaving, or a call on a page that was never shown or is already cleaned
    // up, does nothing.
    if (m_pageState == PageState::Leaving || m_pageState == PageState::Idle)
        return;
    m_pageState = PageState::Leaving;
    if (!isKeyWindow()) {
        // A newer page is up over this one: leave without being seen, and
        // without telling the host, whose screen is still taken.
        if (isViewLoaded())
            view().removeFromSuperview();
        // This skips the fade-out and goes straight to clean-up, which also shows the ad view
        // again and drops the self-reference.
        adFinishAnimationDidStopWithAnimationID({}, true, {});
        landingPageDidDisappear();
        return;
    }
    // The host hears that the screen is back before the fade-out starts.
    if (auto* host = m_delegate.get())
        host->didDismissFullScreenModal();
    View::beginAnimations("LandingPageFadeOut");
    View::setAnimationDuration(fadeDuration);
    View::setAnimationDelegate(this, &ZapriModalViewController::fadeOutDidStop);
    m_modalWindow->setAlpha(0);
    View::commitAnimations();
    // This is set outside the animation block, so the backdrop takes the page's frame and shrinks
    // back from there in fadeOutDidStop.
    if (auto* background = m_background.get())
        background->setFrame(view().frame());
}

void ZapriModalViewController::fadeOutDidStop(const std::string&, bool, const std::any&)
{
    platform::Ref<ZapriModalViewController> protectedThis { *this }; // the hook may let the page go
    view().removeFromSuperview();
    landingPageDidDisappear();
    // The earlier key window is restored before the reverse transition, so the host's screen is
    // back while the ad returns.
    if (m_previousKeyWindow)
        m_previousKeyWindow->makeKeyAndVisible();

    if (auto* background = m_background.get()) {
        // The backdrop shrinks to the ad's frame in window coordinates, or to the ad's own frame
        // when the ad view has no window.
        Rect adFrame = m_adView->window() ? m_adView->window()->convertRect(m_adView->frame(), m_adView->superview()) : m_adView->frame();
        View::beginAnimations("ZapriModalBackgroundShrink");
        View::setAnimationDuration(backgroundDuration);
        View::setAnimationDelegate(this, &ZapriModalViewController::adFinishAnimationDidStopWithAnimationID);
        background->setFrame(adFrame);
        View::commitAnimations();
        return;
    }
    if (m_screenshotOfAd) {
        View* host = m_screenshotOfAd->superview();
        // The picture slides back to the ad's current place, in the coordinates of whichever view
        // holds it, for a time based on the ad's y as on the way in.
        Rect adFrame = host ? host->convertRect(m_adView->frame(), m_adView->superview()) : m_adView->frame();
        View::beginAnimations("ZapriModalAdMoveToTop");
        View::setAnimationCurve(platform::AnimationCurve::EaseOut);
        View::setAnimationDuration(adMoveDuration(adFrame.y()));
        View::setAnimationDelegate(this, &ZapriModalViewController::adFinishAnimationDidStopWithAnimationID);
        m_screenshotOfAd->setFrame(adFrame);
        View::commitAnimations();
        return;
    }
    // There is no transition to undo, so clean-up runs at once.
    adFinishAnimationDidStopWithAnimationID({}, true, {});
}

void ZapriModalViewController::adFinishAnimationDidStopWithAnimationID(const std::string&, bool, const std::any&)
{
    // Released at the end of the clean-up, not in the middle of it.
    auto keptAlive = std::move(m_keptAliveUntilCleanUp);
    m_pageState = PageState::Idle;

    if (auto* background = m_background.get())
        background->removeFromSuperview();
    m_background = nullptr;
    if (m_screenshotOfAd)
        m_screenshotOfAd->removeFromSuperview();
    m_screenshotOfAd = nullptr;
    // Shows the real ad again now that its picture has been removed.
    if (m_adView)
        m_adView->setHidden(false);
    m_adView = nullptr;
    if (m_modalWindow)
        m_modalWindow->removeFromSuperview();
    m_modalWindow = nullptr;
    m_previousKeyWindow = nullptr;
    // The record is cleared only while it names this page, so a newer page recorded in the
    // meantime stays.
    if (onScreenRecord().get() == this)
        onScreenRecord() = nullptr;
}

} // namespace zapri
