#include "platform/ui/controls/ScrollView.h"

#include "platform/system/Clock.h"
#include "platform/ui/Event.h"

#include <algorithm>
#include <cmath>

namespace platform {

// The steps of a glide or an animated offset change: sixty a second.
static constexpr double motionStepInterval = 1.0 / 60;
// How long back the finger's last positions count for its speed at lift.
static constexpr double velocityWindow = 0.1;
// A free glide loses speed as e^(-rate t); it stops below the least speed.
static constexpr double decelerationRate = 2.0;
static constexpr double leastGlideSpeed = 10;
// The longest free glide, for the speeds a finger can give.
static constexpr double longestGlide = 3.0;

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
}

const PropertyTable& ScrollView::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<ScrollView>("pagingEnabled", BooleanProperty {}, &ScrollView::setPagingEnabled),
            settableProperty<ScrollView>("bounces", BooleanProperty {}, &ScrollView::setBounces),
            settableProperty<ScrollView>("scrollEnabled", BooleanProperty {}, &ScrollView::setScrollEnabled),
            settableProperty<ScrollView>("showsHorizontalScrollIndicator", BooleanProperty {}, &ScrollView::setShowsHorizontalScrollIndicator),
            settableProperty<ScrollView>("showsVerticalScrollIndicator", BooleanProperty {}, &ScrollView::setShowsVerticalScrollIndicator),
            settableProperty<ScrollView>("scrollsToTop", BooleanProperty {}, &ScrollView::setScrollsToTop),
            settableProperty<ScrollView>("delaysContentTouches", BooleanProperty {}, &ScrollView::setDelaysContentTouches),
            settableProperty<ScrollView>("canCancelContentTouches", BooleanProperty {}, &ScrollView::setCanCancelContentTouches),
        } };
    return table;
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = { std::max(0.0, size.width), std::max(0.0, size.height) };
}

void ScrollView::setContentOffset(Point offset, Animated animated)
{
    stopMotion();
    if (animated == Animated::No || offset == contentOffset()) {
        moveContentTo(offset);
        return;
    }
    startMotion(Motion::Animating, offset, scrollAnimationDuration);
}

Point ScrollView::maximumContentOffset() const
{
    Size size = bounds().size;
    return { std::max(0.0, m_contentSize.width - size.width), std::max(0.0, m_contentSize.height - size.height) };
}

Point ScrollView::clampedOffset(Point offset) const
{
    Point maximum = maximumContentOffset();
    return { std::clamp(offset.x, 0.0, maximum.x), std::clamp(offset.y, 0.0, maximum.y) };
}

Point ScrollView::draggedOffset(Point offset) const
{
    Point clamped = clampedOffset(offset);
    if (!m_bounces)
        return clamped;
    return { clamped.x + (offset.x - clamped.x) * rubberBandResistance, clamped.y + (offset.y - clamped.y) * rubberBandResistance };
}

void ScrollView::moveContentTo(Point offset)
{
    if (offset == contentOffset())
        return;
    Rect bounds = this->bounds();
    bounds.origin = offset;
    setBounds(bounds);
    Ref<ScrollView> protectedThis { *this };
    contentOffsetDidChange();
    if (auto* delegate = m_delegate.get())
        delegate->scrollViewDidScroll(*this);
}

bool ScrollView::holdsTouch(const TouchSet& touches) const
{
    return m_touch && std::any_of(touches.begin(), touches.end(), [&](const Ref<Touch>& touch) { return touch.ptr() == m_touch.get(); });
}

View* ScrollView::hitTest(Point point, Event* event)
{
    return View::hitTest(point, event) ? this : nullptr;
}

void ScrollView::touchesBegan(const TouchSet& touches, Event& event)
{
    if (m_forwardingToContent) {
        // Handed to a subview that did not take it and passed it up its
        // responder chain: on past this view.
        View::touchesBegan(touches, event);
        return;
    }
    // One finger at a time; a second one is ignored.
    if (m_touch || touches.empty())
        return;
    Ref<Touch> touch = touches[0];
    m_touch = touch.ptr();
    m_touchStart = touch->locationInWindow();
    m_offsetAtTouchStart = contentOffset();
    m_samples = { { touch->timestamp(), m_touchStart } };
    m_dragging = false;
    m_contentTouchDelivered = false;
    m_contentView = nullptr;

    // A finger on gliding content stops it and only holds it.
    bool wasMoving = m_motion != Motion::None;
    stopMotion();
    if (wasMoving)
        return;

    View* target = View::hitTest(touch->locationInView(this), &event);
    if (!target || target == this)
        return;
    m_contentView = target;
    if (!m_delaysContentTouches || !m_scrollEnabled) {
        deliverContentTouchBegan();
        return;
    }
    m_contentTouchTimer = Timer::scheduledTimer(contentTouchDelay, Repeats::No, [this](Timer&) {
        m_contentTouchTimer.invalidate();
        deliverContentTouchBegan();
    });
}

void ScrollView::deliverContentTouchBegan()
{
    RefPtr<View> content = m_contentView.get();
    if (!content || !m_touch || m_contentTouchDelivered)
        return;
    m_contentTouchDelivered = true;
    Ref<ScrollView> protectedThis { *this };
    Ref<Touch> touch = *m_touch;
    Event event(Clock::current().now());
    forwardToContent(*content, &Responder::touchesBegan, touch, event);
}

void ScrollView::forwardToContent(View& content, void (Responder::*phase)(const TouchSet&, Event&), Touch& touch, Event& event)
{
    Ref<View> protectedContent { content };
    bool wasForwarding = std::exchange(m_forwardingToContent, true);
    (content.*phase)({ touch }, event);
    m_forwardingToContent = wasForwarding;
}

void ScrollView::touchesMoved(const TouchSet& touches, Event& event)
{
    if (m_forwardingToContent) {
        // Handed to a subview that did not take it and passed it up its
        // responder chain: on past this view.
        View::touchesMoved(touches, event);
        return;
    }
    if (!m_touch || !holdsTouch(touches))
        return;
    Ref<ScrollView> protectedThis { *this };
    Ref<Touch> touch = *m_touch;
    Point location = touch->locationInWindow();
    m_samples.push_back({ touch->timestamp(), location });

    if (!m_dragging) {
        double distance = std::hypot(location.x - m_touchStart.x, location.y - m_touchStart.y);
        bool contentKeepsTouch = m_contentTouchDelivered && !m_canCancelContentTouches;
        if (distance <= dragThreshold || !m_scrollEnabled || contentKeepsTouch) {
            if (RefPtr<View> content = m_contentView.get(); content && m_contentTouchDelivered)
                forwardToContent(*content, &Responder::touchesMoved, touch, event);
            return;
        }
        m_contentTouchTimer.invalidate();
        if (RefPtr<View> content = m_contentView.get(); content && m_contentTouchDelivered) {
            touch->setPhase(Touch::Phase::Cancelled);
            forwardToContent(*content, &Responder::touchesCancelled, touch, event);
            touch->setPhase(Touch::Phase::Moved);
        }
        m_contentView = nullptr;
        m_contentTouchDelivered = false;
        beginDragging();
    }

    Point wanted { m_offsetAtTouchStart.x - (location.x - m_touchStart.x), m_offsetAtTouchStart.y - (location.y - m_touchStart.y) };
    // The content follows the finger only along the axes it is larger on,
    // and not past its edges.
    Size size = bounds().size;
    if (m_contentSize.width <= size.width)
        wanted.x = contentOffset().x;
    if (m_contentSize.height <= size.height)
        wanted.y = contentOffset().y;
    moveContentTo(draggedOffset(wanted));
}

void ScrollView::beginDragging()
{
    m_dragging = true;
    if (auto* delegate = m_delegate.get())
        delegate->scrollViewWillBeginDragging(*this);
}

void ScrollView::touchesEnded(const TouchSet& touches, Event& event)
{
    if (m_forwardingToContent) {
        // Handed to a subview that did not take it and passed it up its
        // responder chain: on past this view.
        View::touchesEnded(touches, event);
        return;
    }
    if (!m_touch || !holdsTouch(touches))
        return;
    Ref<ScrollView> protectedThis { *this };
    Ref<Touch> touch = *m_touch;
    m_samples.push_back({ touch->timestamp(), touch->locationInWindow() });
    Point velocity = liftVelocity();
    m_touch = nullptr;

    if (m_dragging) {
        endDragging(velocity);
        return;
    }
    // A tap before the delay ran out: the content gets the whole of it now.
    m_contentTouchTimer.invalidate();
    RefPtr<View> content = m_contentView.get();
    m_contentView = nullptr;
    if (!content)
        return;
    if (!m_contentTouchDelivered) {
        touch->setPhase(Touch::Phase::Began);
        forwardToContent(*content, &Responder::touchesBegan, touch, event);
        touch->setPhase(Touch::Phase::Ended);
    }
    m_contentTouchDelivered = false;
    forwardToContent(*content, &Responder::touchesEnded, touch, event);
}

void ScrollView::touchesCancelled(const TouchSet& touches, Event& event)
{
    if (m_forwardingToContent) {
        // Handed to a subview that did not take it and passed it up its
        // responder chain: on past this view.
        View::touchesCancelled(touches, event);
        return;
    }
    if (!m_touch || !holdsTouch(touches))
        return;
    Ref<ScrollView> protectedThis { *this };
    Ref<Touch> touch = *m_touch;
    m_touch = nullptr;
    m_contentTouchTimer.invalidate();
    if (RefPtr<View> content = m_contentView.get(); content && m_contentTouchDelivered)
        forwardToContent(*content, &Responder::touchesCancelled, touch, event);
    m_contentView = nullptr;
    m_contentTouchDelivered = false;
    if (m_dragging)
        endDragging({});
}

Point ScrollView::liftVelocity() const
{
    // The finger's speed over its last moments, in content offset terms
    // (the content moves against the finger).
    if (m_samples.size() < 2)
        return {};
    const Sample& last = m_samples.back();
    const Sample* first = &last;
    for (auto it = m_samples.rbegin(); it != m_samples.rend() && last.time - it->time <= velocityWindow; ++it)
        first = &*it;
    double elapsed = last.time - first->time;
    if (elapsed <= 0.001)
        return {};
    return { -(last.location.x - first->location.x) / elapsed, -(last.location.y - first->location.y) / elapsed };
}

Point ScrollView::pagingTarget(Point velocity) const
{
    Size page = bounds().size;
    auto along = [](double offset, double pageLength, double speed, double start) {
        if (pageLength <= 0)
            return offset;
        double startPage = std::round(start / pageLength);
        double nearest = std::floor(offset / pageLength + 0.5);
        // A quick swipe turns the page it was on, one page at most.
        if (speed > pageFlickVelocity)
            nearest = std::max(nearest, startPage + 1);
        else if (speed < -pageFlickVelocity)
            nearest = std::min(nearest, startPage - 1);
        nearest = std::clamp(nearest, startPage - 1, startPage + 1);
        return nearest * pageLength;
    };
    Point offset = contentOffset();
    return clampedOffset({ along(offset.x, page.width, velocity.x, m_offsetAtTouchStart.x), along(offset.y, page.height, velocity.y, m_offsetAtTouchStart.y) });
}

void ScrollView::endDragging(Point velocity)
{
    m_dragging = false;
    Point offset = contentOffset();
    Size size = bounds().size;
    if (m_contentSize.width <= size.width)
        velocity.x = 0;
    if (m_contentSize.height <= size.height)
        velocity.y = 0;

    Point target;
    double duration = scrollAnimationDuration;
    if (m_pagingEnabled)
        target = pagingTarget(velocity);
    else {
        double speed = std::hypot(velocity.x, velocity.y);
        duration = speed > leastGlideSpeed ? std::min(longestGlide, std::log(speed / leastGlideSpeed) / decelerationRate) : 0;
        double travelled = (1 - std::exp(-decelerationRate * duration)) / decelerationRate;
        target = clampedOffset({ offset.x + velocity.x * travelled, offset.y + velocity.y * travelled });
    }
    // Content pulled past an edge springs back even without speed.
    if (!(target == offset) && duration <= 0 && !(clampedOffset(offset) == offset))
        duration = scrollAnimationDuration;
    bool glides = !(target == offset) && duration > 0;

    if (auto* delegate = m_delegate.get())
        delegate->scrollViewDidEndDragging(*this, glides ? WillDecelerate::Yes : WillDecelerate::No);
    // The delegate may have moved the content or started an animation.
    if (!glides || m_touch || m_motion != Motion::None)
        return;
    startMotion(Motion::Decelerating, target, duration);
}

void ScrollView::startMotion(Motion motion, Point target, double duration)
{
    m_motion = motion;
    m_motionStart = contentOffset();
    m_motionTarget = target;
    m_motionStartTime = Clock::current().monotonicTime();
    m_motionDuration = duration;
    m_motionTimer = Timer::scheduledTimer(motionStepInterval, Repeats::Yes, [this](Timer&) { stepMotion(); });
}

void ScrollView::stepMotion()
{
    Ref<ScrollView> protectedThis { *this };
    double elapsed = Clock::current().monotonicTime() - m_motionStartTime;
    if (elapsed >= m_motionDuration) {
        finishMotion();
        return;
    }
    double t = elapsed / m_motionDuration;
    double progress;
    if (m_motion == Motion::Animating)
        progress = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); // ease in and out
    else
        progress = 1 - (1 - t) * (1 - t) * (1 - t); // ease out, like a glide losing speed
    moveContentTo({ m_motionStart.x + (m_motionTarget.x - m_motionStart.x) * progress, m_motionStart.y + (m_motionTarget.y - m_motionStart.y) * progress });
}

void ScrollView::finishMotion()
{
    Motion motion = m_motion;
    m_motionTimer.invalidate();
    // Still reported as moving while it takes its last step.
    moveContentTo(m_motionTarget);
    m_motion = Motion::None;
    auto* delegate = m_delegate.get();
    if (!delegate)
        return;
    if (motion == Motion::Decelerating)
        delegate->scrollViewDidEndDecelerating(*this);
    else if (motion == Motion::Animating)
        delegate->scrollViewDidEndScrollingAnimation(*this);
}

void ScrollView::stopMotion()
{
    m_motion = Motion::None;
    m_motionTimer.invalidate();
}

} // namespace platform
