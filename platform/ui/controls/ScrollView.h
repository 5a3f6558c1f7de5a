// A view that shows a larger content through its bounds: the bounds' origin
// is the content offset, so the subviews are drawn and hit tested shifted by
// it, and the view clips them to its bounds. A finger moves the content;
// when the finger lifts, the content glides to a stop, or, with paging, to
// the nearest page (the next one for a quick swipe). Steps of a glide or of
// an animated offset change run on timers of the platform clock.
//
// Touches that begin on a subview are held back for a moment (see
// contentTouchDelay) so that a swipe does not press a button on the way:
// a touch that stays still reaches the subview, one that moves becomes a
// drag and the subview hears nothing or, if it already had the touch, that
// it was cancelled.
#pragma once

#include "platform/base/WeakPtr.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/View.h"

#include <vector>

namespace platform {

class ScrollView;

enum class Animated : bool {
    No,
    Yes,
};

enum class WillDecelerate : bool {
    No,
    Yes,
};

// Told of the scroll view's motion. Every message is optional.
class ScrollViewDelegate : public virtual CanMakeWeakPtr {
public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed, by a drag, a glide or a program.
    virtual void scrollViewDidScroll(ScrollView&) { }
    // A finger started moving the content.
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // The finger lifted; the content glides on when told Yes.
    virtual void scrollViewDidEndDragging(ScrollView&, WillDecelerate) { }
    // The glide after a drag came to rest.
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // An animated setContentOffset reached its offset.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

class ScrollView : public View {
public:
    // How long a touch on a subview is held back before the subview gets it.
    static constexpr double contentTouchDelay = 0.15;
    // How far (points) a finger moves before the touch becomes a drag.
    static constexpr double dragThreshold = 10;
    // The lift speed (points per second) above which a paging drag goes on
    // to the next page even if it did not pass half of the page.
    static constexpr double pageFlickVelocity = 300;
    // The length of an animated offset change and of a snap to a page.
    static constexpr double scrollAnimationDuration = 0.3;
    // Past an edge a bouncing view's content follows the finger by this
    // fraction of its movement, and springs back when the finger lifts.
    static constexpr double rubberBandResistance = 0.5;

    static Ref<ScrollView> create(Rect frame = {}) { return adoptRef(*new ScrollView(frame)); }

    const char* className() const override { return "ScrollView"; }
    // A view's, and pagingEnabled, bounces, scrollEnabled,
    // showsHorizontalScrollIndicator, showsVerticalScrollIndicator,
    // scrollsToTop, delaysContentTouches and canCancelContentTouches.
    const PropertyTable& settableProperties() const override;

    ScrollViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size);

    Point contentOffset() const { return bounds().origin; }
    // Not animated, the offset changes at once; animated, it moves there
    // over scrollAnimationDuration and the delegate hears
    // scrollViewDidEndScrollingAnimation. Either stops a running glide.
    void setContentOffset(Point, Animated = Animated::No);

    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    // Whether a drag may pull the content past its edges (on by default).
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    // Kept as settings: this view draws no scroll indicators, and there is
    // no status bar to tap for scrolling to the top.
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool value) { m_scrollsToTop = value; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool value) { m_delaysContentTouches = value; }
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool value) { m_canCancelContentTouches = value; }

    // A finger is on the view.
    bool isTracking() const { return !!m_touch; }
    // A finger is moving the content.
    bool isDragging() const { return m_dragging; }
    // The content glides on after a drag (paging snaps included).
    bool isDecelerating() const { return m_motion == Motion::Decelerating; }

    // The scroll view takes every touch inside it and hands the ones meant
    // for its subviews on itself.
    View* hitTest(Point, Event*) override;
    void touchesBegan(const TouchSet&, Event&) override;
    void touchesMoved(const TouchSet&, Event&) override;
    void touchesEnded(const TouchSet&, Event&) override;
    void touchesCancelled(const TouchSet&, Event&) override;

protected:
    explicit ScrollView(Rect frame);
    // The content moved (before the delegate hears of it): for subclasses
    // that lay out what comes into view.
    virtual void contentOffsetDidChange() { }

private:
    enum class Motion {
        None,
        Decelerating,
        Animating,
    };
    struct Sample {
        double time;
        Point location;
    };

    bool holdsTouch(const TouchSet&) const;
    Point maximumContentOffset() const;
    Point clampedOffset(Point) const;
    // Where a drag to the offset puts the content: within the edges, or
    // past them against the rubber band's resistance.
    Point draggedOffset(Point) const;
    void moveContentTo(Point);
    void deliverContentTouchBegan();
    void forwardToContent(View&, void (Responder::*phase)(const TouchSet&, Event&), Touch&, Event&);
    void beginDragging();
    void endDragging(Point velocity);
    Point liftVelocity() const;
    Point pagingTarget(Point velocity) const;
    void startMotion(Motion, Point target, double duration);
    void stepMotion();
    void finishMotion();
    void stopMotion();

    WeakPtr<ScrollViewDelegate> m_delegate;
    Size m_contentSize;
    bool m_pagingEnabled { false };
    bool m_scrollEnabled { true };
    bool m_bounces { true };
    bool m_showsHorizontalScrollIndicator { true };
    bool m_showsVerticalScrollIndicator { true };
    bool m_scrollsToTop { true };
    bool m_delaysContentTouches { true };
    bool m_canCancelContentTouches { true };

    // The finger on the view and what it does.
    RefPtr<Touch> m_touch;
    Point m_touchStart;
    Point m_offsetAtTouchStart;
    bool m_dragging { false };
    std::vector<Sample> m_samples;
    // The subview the touch began on, and whether it has been told.
    WeakPtr<View> m_contentView;
    bool m_contentTouchDelivered { false };
    TimerHandle m_contentTouchTimer;
    // Set while a subview handles a touch handed to it.
    bool m_forwardingToContent { false };

    // A glide or an animated offset change.
    Motion m_motion { Motion::None };
    Point m_motionStart;
    Point m_motionTarget;
    double m_motionStartTime { 0 };
    double m_motionDuration { 0 };
    TimerHandle m_motionTimer;
};

} // namespace platform
