// The base of every full-screen landing page: it takes the screen over from
// the ad view with a short transition, fades in a window of its own that
// holds the page, and on dismissal fades it out and plays the transition
// backwards before the ad view is restored. At most one page is on screen
// at a time: a page opened over another fades in without a transition and
// then sends the older one away.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <cstdint>
#include <string>

namespace platform {
class ImageView;
class Window;
} // namespace platform

namespace zapri {

class ZapriDelegate;

enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
};

// The transitions a page comes up with (`transitionAnimation`); any other
// value is treated as None.
enum ZapriModalTransition : int32_t {
    ZapriModalTransitionNone = 0,
    ZapriModalTransitionBackgroundExpand = 1,
    ZapriModalTransitionAdMoveToTop = 2,
};

class ZapriModalViewController : public platform::ViewController {
public:
    static platform::Ref<ZapriModalViewController> create() { return platform::adoptRef(*new ZapriModalViewController); }
    ~ZapriModalViewController() override;

    // The ad view is held as a plain view: what the page uses of it is its
    // geometry, its hidden state, its window and a picture of its content,
    // and the banner type lives in the room above this one.
    void commandeerScreenFromAdView(platform::View& adView, int32_t animation, ZapriDelegate*);
    // Takes the page down. A page still on its way up goes once it is up,
    // the usual way (the host hears that the screen is back); a page that
    // is already leaving stays on its way.
    void relinquishScreen();

    platform::Window* previousKeyWindow() const { return m_previousKeyWindow.get(); }
    // Whether the application's key window is this page's window.
    bool isKeyWindow() const;

    // The page that finished fading in last and has not been cleaned up yet.
    static ZapriModalViewController* onScreenModalViewController();

    ZapriDelegate* delegate() const { return m_delegate.get(); }
    platform::View* adView() const { return m_adView.get(); }
    platform::Window* modalWindow() const { return m_modalWindow.get(); }
    int32_t transitionAnimation() const { return m_transitionAnimation; }
    platform::View* background() const { return m_background.get(); }
    platform::ImageView* screenshotOfAd() const { return m_screenshotOfAd.get(); }

    // Hooks for the pages: build the content inside the root view, whose
    // bounds are given; the page is up; the page has left the screen.
    virtual void loadViewWithBounds(platform::Rect) { }
    virtual void landingPageDidAppear() { }
    virtual void landingPageDidDisappear() { }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) { return true; }

protected:
    ZapriModalViewController();

    // The ends of the animation blocks. Each ignores its arguments.
    virtual void adStartAnimationDidStopWithAnimationID(const std::string& animationID, bool finished, const std::any& context);
    virtual void fadeInDidStop(const std::string& animationID, bool finished, const std::any& context);
    virtual void fadeOutDidStop(const std::string& animationID, bool finished, const std::any& context);
    virtual void adFinishAnimationDidStopWithAnimationID(const std::string& animationID, bool finished, const std::any& context);

private:
    void expandBackground();
    void moveAdToTop();
    void fadeInAtOnce();

    platform::WeakPtr<ZapriDelegate> m_delegate;
    platform::RefPtr<platform::View> m_adView;
    platform::RefPtr<platform::Window> m_previousKeyWindow;
    platform::RefPtr<platform::Window> m_modalWindow;
    int32_t m_transitionAnimation { ZapriModalTransitionNone };
    enum class PageState {
        Idle,
        ComingUp,
        Up,
        Leaving,
    };
    PageState m_pageState { PageState::Idle };
    bool m_relinquishesWhenUp { false };
    // The ad view's window holds the backdrop; the page only refers to it.
    platform::WeakPtr<platform::View> m_background;
    platform::RefPtr<platform::ImageView> m_screenshotOfAd;
    // A page on its way up, on screen or on its way down keeps itself alive
    // until its clean-up: its owner may let it go meanwhile (opening the
    // next page of the same kind does), and the animation blocks only refer
    // to it weakly.
    platform::RefPtr<ZapriModalViewController> m_keptAliveUntilCleanUp;
};

} // namespace zapri
