/*
 * Views keep their geometry as bounds, centre and transform; they own their subviews through
 * counted references, each subview points back at its superview, and a view finds its window by
 * walking up that chain. Property setters report each change through animateProperty. Inside a
 * beginAnimations/commitAnimations pair the change is recorded in the innermost open block, and
 * commitAnimations turns the block's changes into layer animations that share one begin time.
 * Outside a block the change simply takes effect and a display is requested. Coordinate conversion
 * goes through the root of each view's tree, hit testing walks subviews front to back, and the
 * first responder is stored on the window.
 */
#include "platform/ui/View.h"

#include "platform/base/MainThread.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

// MARK: Animation blocks

namespace {

// One property change in a block; the view is held weakly, so a view gone before commit is
// skipped.
struct RecordedChange {
    WeakPtr<View> view;
    std::string keyPath;
    AnimationValue from;
    AnimationValue to;
};

// These defaults hold until the setters change them: 0.2 seconds, no delay, ease in and out.
struct AnimationBlock {
    std::string identifier;
    std::any context;
    double duration { 0.2 };
    double delay { 0 };
    AnimationCurve curve { AnimationCurve::EaseInOut };
    bool beginsFromCurrentState { false };
    std::function<void(const std::string&, bool, const std::any&)> didStop;
    ViewAnimationTransition transition { ViewAnimationTransition::None };
    WeakPtr<View> transitionView;
    RefPtr<Image> transitionImage;
    std::vector<RecordedChange> changes;
};

// A stack of open blocks: nested beginAnimations calls push onto it, and every setter and recorded
// change goes to the innermost block, back().
std::vector<AnimationBlock>& openBlocks()
{
    static auto* blocks = new std::vector<AnimationBlock>;
    return *blocks;
}

std::function<void()>& displayCallback()
{
    // Empty until setDisplayNeedsUpdateCallback sets it; requestDisplay does nothing while it is
    // empty.
    static auto* callback = new std::function<void()>;
    return *callback;
}

TimingFunction timingFor(AnimationCurve curve)
{
    // EaseInOut, and any value outside the switch, gets easeInEaseOut.
    switch (curve) {
    case AnimationCurve::EaseIn:
        return TimingFunction::easeIn();
    case AnimationCurve::EaseOut:
        return TimingFunction::easeOut();
    case AnimationCurve::Linear:
        return TimingFunction::linear();
    case AnimationCurve::EaseInOut:
        break;
    }
    return TimingFunction::easeInEaseOut();
}

void requestDisplay()
{
    if (auto& callback = displayCallback())
        callback();
}

} // namespace

void View::setDisplayNeedsUpdateCallback(std::function<void()> callback)
{
    displayCallback() = std::move(callback);
}

void View::beginAnimations(std::string identifier, std::any context)
{
    // The open blocks are the main thread's.
    ASSERT_MAIN_THREAD();
    AnimationBlock block;
    block.identifier = std::move(identifier);
    block.context = std::move(context);
    openBlocks().push_back(std::move(block));
}

void View::setAnimationDuration(double duration)
{
    // Without an open block, each of these setters does nothing.
    if (!openBlocks().empty())
        openBlocks().back().duration = duration;
}

void View::setAnimationDelay(double delay)
{
    if (!openBlocks().empty())
        openBlocks().back().delay = delay;
}

void View::setAnimationCurve(AnimationCurve curve)
{
    if (!openBlocks().empty())
        openBlocks().back().curve = curve;
}

void View::setAnimationBeginsFromCurrentState(bool value)
{
    if (!openBlocks().empty())
        openBlocks().back().beginsFromCurrentState = value;
}

void View::setAnimationDidStop(std::function<void(const std::string&, bool, const std::any&)> didStop)
{
    if (!openBlocks().empty())
        openBlocks().back().didStop = std::move(didStop);
}

void View::setAnimationTransition(ViewAnimationTransition transition, View& view, TransitionCache)
{
    if (openBlocks().empty())
        return;
    auto& block = openBlocks().back();
    block.transition = transition;
    block.transitionView = view;
    // The content as it is now, before the block changes it, turns away.
    block.transitionImage = nullptr;
    if (transition != ViewAnimationTransition::None)
        block.transitionImage = imageOfViewContent(view, Clock::current().monotonicTime());
}

void View::commitAnimations()
{
    ASSERT_MAIN_THREAD();
    if (openBlocks().empty())
        return;
    // The block is moved out before popping, so nested blocks are committed innermost first, and
    // an inner block's changes never reach the outer one.
    AnimationBlock block = std::move(openBlocks().back());
    openBlocks().pop_back();

    // Every animation of the block shares this begin time, delay included.
    double begin = Clock::current().monotonicTime() + block.delay;
    for (auto& change : block.changes) {
        View* view = change.view.get();
        if (!view)
            continue;
        auto animation = BasicAnimation::create(change.keyPath);
        animation->setFromValue(change.from);
        animation->setToValue(change.to);
        animation->setDuration(block.duration);
        animation->setBeginTime(begin);
        animation->setTimingFunction(timingFor(block.curve));
        // With a delay, the animation is set to fill backwards, covering the time before it begins
        // while the model value has already changed.
        if (block.delay > 0)
            animation->setFillMode(FillMode::Backwards);
        view->layer().addAnimation(animation, "viewAnimation." + change.keyPath);
    }
    if (View* view = block.transitionView.get(); view && block.transitionImage) {
        // Any transition other than FlipFromLeft flips from the right; None never reaches here,
        // since it has no image.
        auto kind = block.transition == ViewAnimationTransition::FlipFromLeft ? Layer::TransitionKind::FlipFromLeft : Layer::TransitionKind::FlipFromRight;
        view->layer().setTransition(kind, block.transitionImage, begin, block.duration);
    }
    if (block.didStop) {
        // Told once the block's time has passed, also when nothing changed.
        performAfterDelay(block.delay + block.duration, [didStop = std::move(block.didStop), identifier = block.identifier, context = block.context] {
            didStop(identifier, true, context);
        });
    }
    // The display is requested even when the block recorded nothing.
    requestDisplay();
}

void View::animateProperty(const char* keyPath, AnimationValue from, AnimationValue to)
{
    // Outside a block the change just takes effect, and the display is still requested.
    requestDisplay();
    if (openBlocks().empty())
        return;
    auto& block = openBlocks().back();
    // From where a running animation of the property has got to; the model
    // value has already changed, so without one the old value is the start.
    if (block.beginsFromCurrentState && layer().animationForKey(std::string("viewAnimation.") + keyPath)) {
        if (auto current = layer().presentationValues(Clock::current().monotonicTime()).valueForKeyPath(keyPath))
            from = *current;
    }
    block.changes.push_back({ *this, keyPath, std::move(from), std::move(to) });
}

// MARK: Views

const PropertyTable& View::settableProperties() const
{
    // View's table has no base. Numbers are clamped before conversion: tag 3.7 becomes 3 and 1e12
    // becomes 1e9, while a mask of -1 becomes 0 and 100 becomes 63.
    static const PropertyTable table { nullptr,
        {
            settableProperty<View>("frame", RectProperty {}, &View::setFrame),
            settableProperty<View>("backgroundColor", ColorProperty {}, [](View& view, Color color) { view.setBackgroundColor(color); }),
            settableProperty<View>("alpha", NumberProperty {}, [](View& view, double alpha) { view.setAlpha(std::clamp(alpha, 0.0, 1.0)); }),
            settableProperty<View>("tag", NumberProperty {}, [](View& view, double tag) { view.setTag(int(std::clamp(tag, -1e9, 1e9))); }),
            settableProperty<View>("autoresizingMask", NumberProperty {}, [](View& view, double mask) { view.setAutoresizingMask(unsigned(std::clamp(mask, 0.0, 63.0))); }),
            settableProperty<View>("hidden", BooleanProperty {}, &View::setHidden),
            settableProperty<View>("opaque", BooleanProperty {}, &View::setOpaque),
            settableProperty<View>("userInteractionEnabled", BooleanProperty {}, &View::setUserInteractionEnabled),
            settableProperty<View>("clipsToBounds", BooleanProperty {}, &View::setClipsToBounds),
            settableProperty<View>("subviews", SubviewsProperty {}, [](View& view, std::vector<Ref<View>> subviews) {
                // Subviews are appended in list order, after any subviews already there.
                for (auto& subview : subviews)
                    view.addSubview(subview);
            }),
        } };
    return table;
}

// Example: frame (10, 20, 100, 50) gives bounds (0, 0, 100, 50) and centre (60, 45).
View::View(Rect frame)
    : m_bounds(0, 0, frame.width(), frame.height())
    , m_center { frame.midX(), frame.midY() }
    , m_layer(std::make_unique<Layer>(*this))
{
}

View::~View()
{
    // Subviews keep a plain pointer back to this view, cleared here so that none points at it
    // afterwards.
    for (auto& subview : m_subviews)
        subview->m_superview = nullptr;
}

Rect View::frame() const
{
    // The bounds' size placed with its anchor point at the centre (the
    // layer's position), through the transform.
    Point anchor = m_layer->anchorPoint();
    // Example: bounds 100 by 50, anchor (0.5, 0.5), centre (60, 45) and no transform give local
    // (-50, -25, 100, 50), moved to (10, 20, 100, 50).
    Rect local(-m_bounds.width() * anchor.x, -m_bounds.height() * anchor.y, m_bounds.width(), m_bounds.height());
    Rect transformed = m_transform.isIdentity() ? local : m_transform.apply(local);
    return transformed.offsetBy(m_center.x, m_center.y);
}

void View::setFrame(Rect frame)
{
    Size oldSize = m_bounds.size;
    Rect oldBounds = m_bounds;
    Point oldCenter = m_center;
    Size size = frame.size;
    if (!m_transform.isIdentity()) {
        // Keep the transform: the bounds take the frame's size undone by it.
        Size undone = m_transform.inverted().apply(frame.size);
        // abs is needed because a flipping transform undoes to a negative size.
        size = { std::abs(undone.width), std::abs(undone.height) };
    }
    // The anchor point's place in the new frame.
    Point anchor = m_layer->anchorPoint();
    // This is the anchor's offset from the frame's middle, through the transform. With anchor (0,
    // 0), size 100 by 50 and no transform it is (-50, -25), so frame (10, 20, 100, 50) puts the
    // centre at (10, 20).
    Size fromMiddle = m_transform.apply(Size { (anchor.x - 0.5) * size.width, (anchor.y - 0.5) * size.height });
    m_center = { frame.midX() + fromMiddle.width, frame.midY() + fromMiddle.height };
    m_bounds.size = size;
    // The new values are stored before any change is recorded; the bounds origin is kept, so only
    // a size change animates the bounds.
    if (!(oldCenter == m_center))
        animateProperty("position", oldCenter, m_center);
    if (!(oldBounds == m_bounds))
        animateProperty("bounds", oldBounds, m_bounds);
    // Subviews are laid out only when the size changes.
    if (!(oldSize == m_bounds.size))
        layoutSubviewsForBoundsChange(oldSize);
    setNeedsDisplay();
}

void View::setBounds(Rect bounds)
{
    Rect old = m_bounds;
    m_bounds = bounds;
    if (!(old == bounds))
        animateProperty("bounds", old, bounds);
    // A change of origin only animates; nothing is laid out again.
    if (!(old.size == bounds.size))
        layoutSubviewsForBoundsChange(old.size);
    setNeedsDisplay();
}

void View::setCenter(Point center)
{
    Point old = m_center;
    m_center = center;
    if (!(old == center))
        animateProperty("position", old, center);
}

void View::setTransform(const AffineTransform& transform)
{
    AffineTransform old = m_transform;
    m_transform = transform;
    if (!(old == transform))
        animateProperty("transform", Transform3D::fromAffine(old), Transform3D::fromAffine(transform));
}

void View::setHidden(bool hidden)
{
    // An unchanged value returns early; hidden is never animated.
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    requestDisplay();
}

void View::setAlpha(double alpha)
{
    double old = m_alpha;
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    if (old != m_alpha)
        animateProperty("opacity", old, m_alpha);
}

void View::setBackgroundColor(std::optional<Color> color)
{
    auto old = m_backgroundColor;
    m_backgroundColor = color;
    // Animates only between two colours that differ; setting or clearing the colour just redraws.
    if (old && color && !(*old == *color))
        animateProperty("backgroundColor", *old, *color);
    else
        requestDisplay();
}

void View::layoutSubviewsForBoundsChange(Size oldSize)
{
    // When this is off, subviews keep their frames.
    if (!m_autoresizesSubviews)
        return;
    double dw = m_bounds.width() - oldSize.width;
    double dh = m_bounds.height() - oldSize.height;
    for (auto& subview : m_subviews) {
        unsigned mask = subview->m_autoresizingMask;
        // A subview with no flags keeps its frame.
        if (!mask)
            continue;
        Rect frame = subview->frame();
        // Each flexible part of an axis takes an equal share of the change.
        auto share = [](double delta, bool before, bool size, bool after, double& origin, double& length) {
            int parts = int(before) + int(size) + int(after);
            if (!parts)
                return;
            double each = delta / parts;
            if (before)
                origin += each;
            if (size)
                length += each;
        };
        share(dw, mask & AutoresizingFlexibleLeftMargin, mask & AutoresizingFlexibleWidth, mask & AutoresizingFlexibleRightMargin, frame.origin.x, frame.size.width);
        share(dh, mask & AutoresizingFlexibleTopMargin, mask & AutoresizingFlexibleHeight, mask & AutoresizingFlexibleBottomMargin, frame.origin.y, frame.size.height);
        // Going through setFrame lets the subview's change be animated and its own subviews be
        // laid out in turn.
        subview->setFrame(frame);
    }
}

Window* View::window() const
{
    // Returns the first view up the chain, this one included, that is a window view.
    for (const View* view = this; view; view = view->m_superview) {
        if (view->isWindowView())
            return static_cast<Window*>(const_cast<View*>(view));
    }
    return nullptr;
}

void View::addSubview(View& view)
{
    insertSubview(view, m_subviews.size());
}

void View::insertSubview(View& view, size_t index)
{
    // Holds the view while it leaves its old superview.
    Ref<View> protectedView { view };
    // Taken before moving, to tell whether the window changes.
    Window* oldWindow = view.window();
    // When moving within this view, removing first shifts later indices, hence the adjustment.
    // Example: in [A, B, C], moving A to index 3 gives current 0, list [B, C] and index 2, so the
    // result is [B, C, A].
    if (view.m_superview == this) {
        auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& subview) { return subview.ptr() == &view; });
        size_t current = size_t(found - m_subviews.begin());
        m_subviews.erase(found);
        if (index > current)
            --index;
    } else if (view.m_superview)
        view.m_superview->removeSubview(view);
    // Indices beyond the end append.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + long(index), protectedView);
    view.m_superview = this;
    // The view is told only when its window actually changes.
    if (view.window() != oldWindow)
        view.didMoveToWindow();
    requestDisplay();
}

void View::insertSubviewAbove(View& view, View& sibling)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& subview) { return subview.ptr() == &sibling; });
    // A missing sibling puts the view at the front.
    insertSubview(view, found == m_subviews.end() ? m_subviews.size() : size_t(found - m_subviews.begin()) + 1);
}

void View::insertSubviewBelow(View& view, View& sibling)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& subview) { return subview.ptr() == &sibling; });
    // A missing sibling puts the view at the back.
    insertSubview(view, found == m_subviews.end() ? 0 : size_t(found - m_subviews.begin()));
}

void View::removeSubview(View& view)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& subview) { return subview.ptr() == &view; });
    if (found == m_subviews.end())
        return;
    Ref<View> protectedView { view }; // the last reference may be the list's
    m_subviews.erase(found);
    view.m_superview = nullptr;
}

void View::removeFromSuperview()
{
    if (!m_superview)
        return;
    Ref<View> protectedThis { *this };
    // The first responder is resigned before detaching, while window() still finds the window.
    if (Window* window = this->window(); window && window->firstResponder() && window->firstResponder()->isDescendantOfView(*this))
        window->firstResponder()->resignFirstResponder();
    // Recorded before removal, since afterwards this view has no window.
    bool hadWindow = window();
    m_superview->removeSubview(*this);
    if (hadWindow)
        didMoveToWindow();
    requestDisplay();
}

void View::bringSubviewToFront(View& view)
{
    if (view.m_superview == this)
        insertSubview(view, m_subviews.size());
}

void View::sendSubviewToBack(View& view)
{
    if (view.m_superview == this)
        insertSubview(view, 0);
}

void View::exchangeSubviewAtIndex(size_t first, size_t second)
{
    // Out-of-range indices swap nothing, but a display is still requested.
    if (first < m_subviews.size() && second < m_subviews.size())
        std::swap(m_subviews[first], m_subviews[second]);
    requestDisplay();
}

bool View::isDescendantOfView(const View& ancestor) const
{
    for (const View* view = this; view; view = view->m_superview) {
        if (view == &ancestor)
            return true;
    }
    return false;
}

View* View::viewWithTag(int tag)
{
    // Searches depth first, this view before its subviews and subviews in order; the first match
    // wins.
    if (m_tag == tag)
        return this;
    for (auto& subview : m_subviews) {
        if (auto* found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

namespace {

// The transform from a view's bounds coordinates to its superview's.
AffineTransform toSuperview(const View& view)
{
    // Undoes the bounds origin and the anchor, applies the transform, then moves to the centre.
    // Example: with bounds (0, 0, 100, 50), anchor (0.5, 0.5) and centre (60, 45), point (0, 0)
    // becomes (-50, -25), then (10, 20).
    Rect bounds = view.bounds();
    Point anchor = view.layer().anchorPoint();
    AffineTransform result = AffineTransform::translation(-bounds.x() - bounds.width() * anchor.x, -bounds.y() - bounds.height() * anchor.y);
    result = result.concat(view.transform());
    return result.concat(AffineTransform::translation(view.center().x, view.center().y));
}

// From a view's coordinates to the coordinates of its root view.
AffineTransform toRoot(const View* view)
{
    // Starts from the innermost view; a null view gives the identity, so null stands for root
    // coordinates in the conversions below.
    AffineTransform result = AffineTransform::identity();
    for (; view; view = view->superview())
        result = result.concat(toSuperview(*view));
    return result;
}

} // namespace

Point View::convertPoint(Point point, const View* from) const
{
    return toRoot(this).inverted().apply(toRoot(from).apply(point));
}

Point View::convertPointTo(Point point, const View* to) const
{
    return toRoot(to).inverted().apply(toRoot(this).apply(point));
}

Rect View::convertRect(Rect rect, const View* from) const
{
    return toRoot(this).inverted().apply(toRoot(from).apply(rect));
}

Rect View::convertRectTo(Rect rect, const View* to) const
{
    return toRoot(to).inverted().apply(toRoot(this).apply(rect));
}

void View::drawRect(GraphicsContext&, Rect)
{
}

void View::setNeedsDisplay()
{
    m_needsDisplay = true;
    requestDisplay();
}

bool View::pointInside(Point point, Event*) const
{
    return m_bounds.contains(point);
}

View* View::hitTest(Point point, Event* event)
{
    // A view that fails these checks hides its whole subtree, including subviews that lie outside
    // its bounds.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point, event))
        return nullptr;
    // Front to back, in the order opposite to drawing: a higher zPosition
    // first, then the later subview.
    std::vector<View*> frontToBack;
    frontToBack.reserve(m_subviews.size());
    for (auto& subview : m_subviews)
        frontToBack.push_back(subview.ptr());
    // The sort is stable, so equal zPositions keep subview order; iterating in reverse, the
    // highest zPosition and then the latest subview come first.
    std::stable_sort(frontToBack.begin(), frontToBack.end(), [](View* a, View* b) { return a->layer().zPosition() < b->layer().zPosition(); });
    for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
        View& subview = **it;
        // Straight from this view to the subview (convertPoint would go
        // through the root, which costs the depth at every level).
        Point local = toSuperview(subview).inverted().apply(point);
        if (auto* hit = subview.hitTest(local, event))
            return hit;
    }
    // No subview took the point, so this view does.
    return this;
}

Responder* View::nextResponder() const
{
    // The view controller comes before the superview.
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

bool View::becomeFirstResponder()
{
    Window* window = this->window();
    if (!window || !canBecomeFirstResponder())
        return false;
    // A view that is already first responder returns true, with no notifications.
    if (isFirstResponder())
        return true;
    Ref<View> protectedThis { *this };
    // The current first responder resigns first, posting its own notification if it takes text.
    if (View* current = window->firstResponder())
        current->resignFirstResponder();
    window->m_firstResponder = *this;
    didBecomeFirstResponder();
    // Keyboard notifications are given the window's width.
    if (acceptsTextInput())
        postKeyboardNotification(keyboardDidShowNotification, window->bounds().width());
    return true;
}

bool View::resignFirstResponder()
{
    // A view that is not first responder has nothing to do and still returns true.
    if (!isFirstResponder())
        return true;
    Ref<View> protectedThis { *this };
    Window* window = this->window();
    // Posted while this view is still first responder.
    if (acceptsTextInput())
        postKeyboardNotification(keyboardWillHideNotification, window->bounds().width());
    window->m_firstResponder = nullptr;
    didResignFirstResponder();
    return true;
}

bool View::isFirstResponder() const
{
    Window* window = this->window();
    // Returns false without a window.
    return window && window->firstResponder() == this;
}

} // namespace platform
