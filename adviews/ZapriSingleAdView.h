// The base of the views that show one ad: the touch highlight, the click
// animation (the click animation view pulses up and shrinks away, a spinner
// takes its place until the click has been handled, then the view is
// restored) and the touch records that make up interaction history.
//
// Touch record: one line per touch, "%i,%.0f,%.0f,%f": 0 for a start or 1
// for an end, x and y in the given view rounded to whole points, and the
// time in seconds with six decimals.
#pragma once

#include "adcore/ZapriAd.h"
#include "adviews/ZapriAdViewHost.h"
#include "platform/base/Array.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/ActivityIndicatorView.h"

namespace zapri {

class ZapriSingleAdView : public platform::View, public platform::AnimationDelegate {
public:
    // The click animation view's layer animation key of the pulse.
    static constexpr const char* pulseAnimationKey = "ZapriPulseAnimation";
    // Seconds from the pulse's end to the spinner, and from the spinner (or
    // the restore request, whichever is later) to the restore.
    static constexpr double spinnerDelay = 0.3;

    // An opaque view with the frame.
    static platform::Ref<ZapriSingleAdView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriSingleAdView(frame)); }

    const char* className() const override { return "ZapriSingleAdView"; }

    ZapriAd* ad() const { return m_ad ? m_ad.get() : m_weakAd.get(); }
    virtual void setAd(platform::RefPtr<ZapriAd>);
    // The controller that shows the view; not owned.
    ZapriAdViewHost* controller() const { return m_controller.get(); }
    void setController(ZapriAdViewHost* controller) { m_controller = controller; }
    // The view that pulses on a click; not owned, may be absent.
    platform::View* clickAnimationView() const { return m_clickAnimationView.get(); }
    void setClickAnimationView(platform::View* view) { m_clickAnimationView = view; }
    // The spinner shown after the pulse; held by its superview.
    platform::ActivityIndicatorView* spinner() const;
    void setSpinner(platform::ActivityIndicatorView*);

    bool animatingForClick() const { return m_animatingForClick; }
    bool removeSpinnerRequested() const { return m_removeSpinnerRequested; }
    platform::Timer* removeSpinnerTimer() const { return m_removeSpinnerTimer.get(); }
    platform::Timer* addSpinnerTimer() const { return m_addSpinnerTimer.get(); }
    platform::View* highlightView() const { return m_highlightView.get(); }

    // Shows or hides the touch highlight, a half-transparent grey veil over
    // the whole view, on top of its other subviews.
    bool touched() const { return m_touched; }
    void setTouched(bool);

    // Called by the controller right after it has asked the ad to send its
    // click.
    void animateForClick();
    // Called by the controller when the click has been handled or failed.
    void restoreAdAfterClickAnimation();

    // The pulse: grows to 1.4 times the size in 0.2 seconds, shrinks almost
    // to nothing in the next 0.3 and stays so.
    static platform::Ref<platform::KeyframeAnimation> pulseAnimationWithDelegate(platform::AnimationDelegate*);
    void animationDidStop(platform::Animation&, bool finished) override;

    // Timer targets: the timer that fires (and, for the spinner, the point
    // that it carries).
    void addSpinner(platform::Timer&, platform::Point center);
    void stopAnimationAndRestore(platform::Timer&);

    // Whether a touch record marks where a touch began (0) or ended (1).
    enum class TouchRecordKind {
        Start = 0,
        End = 1,
    };
    // Appends one touch record to the history, or to a new list when none is
    // given; returns the list.
    static platform::Ref<platform::MutableArray> recordTouch(const platform::Touch&, TouchRecordKind, const platform::View&, double time, platform::RefPtr<platform::MutableArray> history);
    // The line recordTouch() appends for a touch at the point.
    static std::string touchRecord(TouchRecordKind, platform::Point, double time);

protected:
    explicit ZapriSingleAdView(platform::Rect frame);
    // Whether the view keeps its ad alive. A view that its ad owns (through
    // the ad's flex ad) refers to it weakly, or the two would keep each
    // other alive for good.
    enum class AdReference {
        Strong,
        Weak,
    };
    ZapriSingleAdView(platform::Rect frame, AdReference);

private:
    // A one-shot timer of spinnerDelay on the main run loop that hands the
    // view (while it lives) and itself to the action.
    platform::TimerHandle scheduleTimer(std::function<void(ZapriSingleAdView&, platform::Timer&)>);

    AdReference m_adReference { AdReference::Strong };
    platform::RefPtr<ZapriAd> m_ad;
    platform::WeakPtr<ZapriAd> m_weakAd;
    platform::WeakPtr<ZapriAdViewHost> m_controller;
    platform::WeakPtr<platform::View> m_clickAnimationView;
    platform::WeakPtr<platform::ActivityIndicatorView> m_spinner;
    bool m_animatingForClick { false };
    bool m_removeSpinnerRequested { false };
    platform::TimerHandle m_removeSpinnerTimer;
    platform::TimerHandle m_addSpinnerTimer;
    platform::RefPtr<platform::View> m_highlightView;
    bool m_touched { false };
};

} // namespace zapri
