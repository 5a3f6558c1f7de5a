/*
 * Holds what the single-ad views share: the ad, held strongly or only weakly, the touch highlight,
 * and the click sequence. animateForClick turns touches off and pulses the click animation view.
 * When the pulse stops, a timer adds a spinner after spinnerDelay. restoreAdAfterClickAnimation
 * uses a further timer to remove the spinner and the pulse and turn touches back on. While the
 * pulse runs, the restore is deferred through m_removeSpinnerRequested. Touch records are
 * "kind,x,y,seconds" lines appended to a history list.
 */
#include "adviews/ZapriSingleAdView.h"

#include "platform/base/String.h"

#include <cstdio>

using platform::Ref;
using platform::RefPtr;

namespace zapri {

using platform::ActivityIndicatorView;
using platform::Point;
using platform::Timer;
using platform::View;

ZapriSingleAdView::ZapriSingleAdView(platform::Rect frame)
    : ZapriSingleAdView(frame, AdReference::Strong)
{
}

ZapriSingleAdView::ZapriSingleAdView(platform::Rect frame, AdReference reference)
    : View(frame)
    , m_adReference(reference)
{
    setOpaque(true);
}

void ZapriSingleAdView::setAd(RefPtr<ZapriAd> ad)
{
    // The weak pointer is set in both modes; with a weak reference no strong hold is kept, so
    // something else must keep the ad alive.
    m_weakAd = ad.get();
    m_ad = m_adReference == AdReference::Strong ? std::move(ad) : nullptr;
}

ActivityIndicatorView* ZapriSingleAdView::spinner() const
{
    return m_spinner.get();
}

void ZapriSingleAdView::setSpinner(ActivityIndicatorView* spinner)
{
    m_spinner = spinner;
}

void ZapriSingleAdView::setTouched(bool touched)
{
    // A repeated state does nothing, so the highlight is never added twice.
    if (touched == m_touched)
        return;
    // The highlight is made on the first change, at the bounds of that moment, and reused after
    // that. It is a half-transparent grey layer that takes no touches.
    if (!m_highlightView) {
        m_highlightView = View::create(bounds());
        m_highlightView->setUserInteractionEnabled(false);
        m_highlightView->setBackgroundColor(platform::Color::white(0.5, 0.5));
    }
    if (touched)
        addSubview(*m_highlightView);
    else
        m_highlightView->removeFromSuperview();
    m_touched = touched;
}

Ref<platform::KeyframeAnimation> ZapriSingleAdView::pulseAnimationWithDelegate(platform::AnimationDelegate* delegate)
{
    using platform::Transform3D;
    auto pulse = platform::KeyframeAnimation::create("transform");
    // The view grows to 1.4 times its size in the first 0.2 s (key time 0.4 of 0.5 s), then
    // shrinks to almost nothing.
    pulse->setValues({ Transform3D::identity(), Transform3D::scale(1.4, 1.4, 1.0), Transform3D::scale(0.001, 0.001, 1.0) });
    pulse->setKeyTimes({ 0.0, 0.4, 1.0 });
    pulse->setDuration(0.5);
    pulse->setTimingFunction(platform::TimingFunction::linear());
    // Together with the forwards fill, this keeps the view shrunk after the pulse until
    // stopAnimationAndRestore removes the animation by key.
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(platform::FillMode::Forwards);
    pulse->setDelegate(delegate);
    return pulse;
}

void ZapriSingleAdView::animateForClick()
{
    // Touches go off even without an animation view. In that case there is no pulse and
    // m_animatingForClick stays false, so a restore runs on its own timer.
    setUserInteractionEnabled(false);
    View* animated = clickAnimationView();
    if (!animated)
        return;
    m_animatingForClick = true;
    // A click report that fails at once restores the view before its
    // animation starts. That restore is still pending here: it waits for
    // the spinner like a restore asked for during the pulse, or the spinner
    // would stay for good.
    if (m_removeSpinnerTimer.get()) {
        m_removeSpinnerTimer.invalidate();
        m_removeSpinnerRequested = true;
    }
    animated->layer().addAnimation(pulseAnimationWithDelegate(this), pulseAnimationKey);
}

platform::TimerHandle ZapriSingleAdView::scheduleTimer(std::function<void(ZapriSingleAdView&, Timer&)> action)
{
    platform::WeakPtr<ZapriSingleAdView> weakThis = *this;
    // Every timer fires once after spinnerDelay and holds the view only weakly, so a view freed in
    // the meantime gets no call.
    return Timer::scheduledTimer(spinnerDelay, platform::Repeats::No, [weakThis, action = std::move(action)](Timer& timer) {
        RefPtr<ZapriSingleAdView> view = weakThis.get();
        if (!view)
            return;
        // The action may replace the handle that holds this timer, and the
        // view may let go of itself.
        Ref<Timer> protectedTimer { timer };
        action(*view, timer);
    });
}

void ZapriSingleAdView::animationDidStop(platform::Animation&, bool)
{
    View* animated = clickAnimationView();
    // The centre is in the superview's coordinates, which is where the spinner is added; it is the
    // origin when there is no animation view.
    Point center = animated ? Point { animated->frame().midX(), animated->frame().midY() } : Point {};
    m_addSpinnerTimer = scheduleTimer([center](ZapriSingleAdView& view, Timer& timer) { view.addSpinner(timer, center); });
}

void ZapriSingleAdView::addSpinner(Timer& timer, Point center)
{
    auto* ad = this->ad();
    // Without an ad, style number 1 is used.
    auto style = ActivityIndicatorView::styleFromNumber(ad ? ad->spinnerStyle() : 1);
    auto spinner = ActivityIndicatorView::create(style);
    setSpinner(spinner.ptr());
    spinner->setCenter(center);
    // Without an animation view or its superview, the spinner runs but is never shown.
    if (View* animated = clickAnimationView()) {
        if (View* superview = animated->superview())
            superview->addSubview(spinner);
    }
    spinner->startAnimating();
    // The pulse is over. A restore asked for during it, or left pending by animateForClick, is
    // scheduled now, so the spinner shows for at least one spinnerDelay.
    m_animatingForClick = false;
    if (m_removeSpinnerRequested) {
        m_removeSpinnerTimer = scheduleTimer([](ZapriSingleAdView& view, Timer& timer) { view.stopAnimationAndRestore(timer); });
    }
    // The handle is dropped only if it still holds this timer, so a newer timer is not cancelled.
    if (m_addSpinnerTimer.holds(timer))
        m_addSpinnerTimer.invalidate();
}

void ZapriSingleAdView::restoreAdAfterClickAnimation()
{
    // During the pulse the restore is only noted; addSpinner schedules it later.
    if (m_animatingForClick) {
        m_removeSpinnerRequested = true;
        return;
    }
    m_removeSpinnerTimer = scheduleTimer([](ZapriSingleAdView& view, Timer& timer) { view.stopAnimationAndRestore(timer); });
}

void ZapriSingleAdView::stopAnimationAndRestore(Timer& timer)
{
    if (auto* spinner = this->spinner())
        spinner->removeFromSuperview();
    setSpinner(nullptr);
    // The same check as in addSpinner, so a newer timer is kept.
    if (m_removeSpinnerTimer.holds(timer))
        m_removeSpinnerTimer.invalidate();
    if (View* animated = clickAnimationView())
        animated->layer().removeAnimationForKey(pulseAnimationKey);
    // Clearing the flag keeps the next click from restoring itself early.
    m_removeSpinnerRequested = false;
    setUserInteractionEnabled(true);
}

std::string ZapriSingleAdView::touchRecord(TouchRecordKind kind, Point location, double time)
{
    char line[128];
    // Coordinates are rounded to whole points: kind 1 at (12.4, 30.6) after 2.5 s gives
    // "1,12,31,2.500000".
    std::snprintf(line, sizeof line, "%i,%.0f,%.0f,%f", static_cast<int>(kind), location.x, location.y, time);
    return line;
}

Ref<platform::MutableArray> ZapriSingleAdView::recordTouch(const platform::Touch& touch, TouchRecordKind kind, const View& view, double time, RefPtr<platform::MutableArray> history)
{
    // An existing history is appended to and returned; a null history starts a new list. The
    // location is in the given view's coordinates.
    Ref<platform::MutableArray> list = history ? history.releaseNonNull() : platform::MutableArray::create();
    list->addObject(platform::String::create(touchRecord(kind, touch.locationInView(&view), time)));
    return list;
}

} // namespace zapri
