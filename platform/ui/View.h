// Views: rectangles in a tree, each drawing itself and its subviews, taking
// touches, and animating through its layer.
//
// Geometry follows the usual rules: `frame` is in the superview's
// coordinates and derives from `center`, `bounds` and `transform`;
// `bounds` is the view's own coordinate space. Setting a property inside a
// view animation block (beginAnimations ... commitAnimations) animates it.
#pragma once

#include "platform/base/Object.h"
#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SettableProperties.h"

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class Event;
class GraphicsContext;
class View;
class ViewController;
class Window;

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class AnimationCurve {
    EaseInOut,
    EaseIn,
    EaseOut,
    Linear,
};

// Whether a transition may work from a cached picture of the view. Views
// are always turned from a picture of their content taken when the
// transition is set, so both draw the same.
enum class TransitionCache {
    No,
    Yes,
};

enum class ViewAnimationTransition {
    None = 0,
    FlipFromLeft = 1,
    FlipFromRight = 2,
};

// A method of T that can be told of the end of a view animation block.
template<typename Method, typename T>
concept AnimationDidStopMethod = std::is_invocable_v<Method, T&, const std::string&, bool, const std::any&> || std::is_invocable_v<Method, T&>;

class View : public Object, public Responder, public HasSettableProperties {
public:
    static Ref<View> create(Rect frame = {}) { return adoptRef(*new View(frame)); }
    virtual ~View();

    // The class name, for descriptions and interface files.
    virtual const char* className() const { return "View"; }
    virtual bool isWindowView() const { return false; }

    // What interface files may set: frame, backgroundColor, alpha, tag,
    // autoresizingMask, hidden, opaque, userInteractionEnabled,
    // clipsToBounds and subviews (numbers are clamped to what the
    // property holds).
    const PropertyTable& settableProperties() const override;
    std::string classNameForMessages() const override { return className(); }

    Rect frame() const;
    void setFrame(Rect);
    Rect bounds() const { return m_bounds; }
    void setBounds(Rect);
    Point center() const { return m_center; }
    void setCenter(Point);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform&);
    double alpha() const { return m_alpha; }
    void setAlpha(double);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool);
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color>);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_autoresizesSubviews = value; }

    // The tree. A view keeps its subviews alive; a view's superview pointer
    // is raw, since the superview outlives its presence there.
    View* superview() const { return m_superview; }
    const std::vector<Ref<View>>& subviews() const { return m_subviews; }
    virtual Window* window() const;
    void addSubview(View&);
    void insertSubview(View&, size_t index);
    void insertSubviewAbove(View&, View& sibling);
    void insertSubviewBelow(View&, View& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(View&);
    void sendSubviewToBack(View&);
    void exchangeSubviewAtIndex(size_t, size_t);
    bool isDescendantOfView(const View&) const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int);

    Point convertPoint(Point, const View* from) const;
    Point convertPointTo(Point, const View* to) const;
    Rect convertRect(Rect, const View* from) const;
    Rect convertRectTo(Rect, const View* to) const;

    // Drawing: the context is set up in the view's bounds coordinates.
    virtual void drawRect(GraphicsContext&, Rect);
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    void clearNeedsDisplay() { m_needsDisplay = false; }

    // Touches.
    virtual View* hitTest(Point, Event*);
    // A key pressed in this view's key window; true when the view took it.
    virtual bool keyDown(Key) { return false; }

    // The first responder of a window gets its keys and typed text before
    // the other views. A view that takes text input brings the keyboard
    // up when it becomes first responder and takes it down when it gives
    // that up (see platform/ui/Keyboard.h).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool acceptsTextInput() const { return false; }
    // Needs a window; false when the view cannot become first responder.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Text typed (or composed by an input method) while this is the first
    // responder, as UTF-8.
    virtual void insertText(const std::string&) { }
    virtual bool pointInside(Point, Event*) const;
    Responder* nextResponder() const override;
    ViewController* viewController() const { return m_viewController; }
    void setViewController(ViewController* controller) { m_viewController = controller; }

    Layer& layer() { return *m_layer; }
    const Layer& layer() const { return *m_layer; }

    // View animation blocks.
    static void beginAnimations(std::string identifier = {}, std::any context = {});
    static void setAnimationDuration(double);
    static void setAnimationDelay(double);
    static void setAnimationCurve(AnimationCurve);
    static void setAnimationBeginsFromCurrentState(bool);
    // Called when the block's animations have all ended: a method of the
    // target that takes (identifier, finished, context), or one that takes
    // nothing. The target is held weakly: one that is gone by then is not
    // called. Any class that can make a weak pointer to itself can be the
    // target; a null target clears the callback.
    template<std::derived_from<CanMakeWeakPtr> T, AnimationDidStopMethod<T> Method>
    static void setAnimationDelegate(T* target, Method didStop)
    {
        if (!target) {
            setAnimationDidStop(nullptr);
            return;
        }
        setAnimationDidStop([weak = WeakPtr<T>(*target), didStop](const std::string& identifier, bool finished, const std::any& context) {
            T* object = weak.get();
            if (!object)
                return;
            if constexpr (std::is_invocable_v<Method, T&, const std::string&, bool, const std::any&>)
                std::invoke(didStop, *object, identifier, finished, context);
            else
                std::invoke(didStop, *object);
        });
    }
    static void setAnimationDidStop(std::function<void(const std::string&, bool, const std::any&)>);
    static void setAnimationTransition(ViewAnimationTransition, View&, TransitionCache);
    static void commitAnimations();

    // Set by the screen that shows the tree, to be told of changes that
    // need a redraw (animations running are found by the screen itself).
    static void setDisplayNeedsUpdateCallback(std::function<void()>);

protected:
    explicit View(Rect frame);
    virtual void didMoveToWindow() { }
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }
    virtual void layoutSubviewsForBoundsChange(Size oldSize);

private:
    friend class Layer;
    void animateProperty(const char* keyPath, AnimationValue from, AnimationValue to);
    void removeSubview(View&);

    Rect m_bounds;
    Point m_center;
    AffineTransform m_transform { AffineTransform::identity() };
    double m_alpha { 1 };
    bool m_hidden { false };
    std::optional<Color> m_backgroundColor;
    bool m_opaque { false };
    bool m_clipsToBounds { false };
    int m_tag { 0 };
    bool m_userInteractionEnabled { true };
    unsigned m_autoresizingMask { AutoresizingNone };
    bool m_autoresizesSubviews { true };
    bool m_needsDisplay { true };

    View* m_superview { nullptr };
    std::vector<Ref<View>> m_subviews;
    ViewController* m_viewController { nullptr };
    std::unique_ptr<Layer> m_layer;
};

} // namespace platform
