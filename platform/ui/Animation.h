// Layer animations: basic (from/to/by), key-frame and grouped, with
// timing functions, repeat and fill modes, and a delegate told when an
// animation stops. Animations run on the platform clock; a layer asks them
// for its presentation values at any time (see Layer).
#pragma once

#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/LayerKeyPath.h"
#include "platform/ui/TimingFunction.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Animation;

using AnimationValue = std::variant<double, Point, Size, Rect, Color, Transform3D, AffineTransform>;
// Values of the same kind blend (affine transforms component by component);
// others jump at the half-way point.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress);

// The parts of a layer's transform that the transform's sub-paths
// (transform.scale.x, transform.rotation.y, ...) set. A point of the layer
// is scaled, turned about x, then y, then z, and moved by them, and then
// carried by the whole transform: with an identity transform they are the
// transform, and otherwise they act in the layer's own space before it.
struct TransformComponents {
    double scaleX { 1 }, scaleY { 1 }, scaleZ { 1 };
    double rotationX { 0 }, rotationY { 0 }, rotationZ { 0 };
    double translationX { 0 }, translationY { 0 }, translationZ { 0 };

    bool operator==(const TransformComponents&) const = default;
    bool isIdentity() const { return *this == TransformComponents {}; }
    Transform3D matrix() const;
};

// The animatable properties of a layer at one moment.
struct PresentationValues {
    double opacity { 1 };
    Transform3D transform { Transform3D::identity() };
    // Set by sub-path animations; Layer::presentationValues() composes
    // them into the transform before it hands the values out.
    TransformComponents transformComponents;
    // Where the anchor point sits in the superlayer.
    Point position;
    Rect bounds;
    // The point of the bounds (in fractions of their size) that sits at the
    // position and about which the transform turns and scales.
    Point anchorPoint { 0.5, 0.5 };
    // Siblings with a higher zPosition are drawn later, on top.
    double zPosition { 0 };
    // Rounds the corners of the background and the content.
    double cornerRadius { 0 };
    std::optional<Color> backgroundColor;
    // Applied to the sublayers about the anchor point; not animated.
    Transform3D sublayerTransform { Transform3D::identity() };

    // The current value of the key path: a sub-path of the transform reads
    // its component (1 for scales, 0 otherwise, unless an animation set
    // it); none for an unknown key path.
    std::optional<AnimationValue> valueForKeyPath(LayerKeyPath) const;
    // Unknown key paths and values of the wrong kind are ignored. The
    // transform also takes an affine transform, as its 3D equivalent; a
    // sub-path of the transform replaces its component.
    void setValueForKeyPath(LayerKeyPath, const AnimationValue&);
    // Whether every number in them is finite, as drawing needs.
    bool isFinite() const;
    // The same by name, for callers outside the per-frame path.
    std::optional<AnimationValue> valueForKeyPath(std::string_view keyPath) const { return valueForKeyPath(LayerKeyPath::parse(keyPath)); }
    void setValueForKeyPath(std::string_view keyPath, const AnimationValue& value) { setValueForKeyPath(LayerKeyPath::parse(keyPath), value); }

    // Folds the transform's components into the transform (left as it was
    // when the result would not be finite).
    void composeTransformComponents();
};

class AnimationDelegate : public virtual CanMakeWeakPtr {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) { }
    virtual void animationDidStop(Animation&, bool finished) = 0;
};

enum class FillMode {
    Removed,
    Forwards,
    Backwards,
    Both,
};
std::optional<FillMode> fillModeNamed(std::string_view); // "removed", "forwards", "backwards", "both"

class Animation : public RefCounted<Animation> {
public:
    virtual ~Animation() = default;

    // Timing values are stored as given, except that a NaN counts as 0
    // (below, what 0 means for each). Whatever the values, evaluating an
    // animation takes constant time and gives finite progress:
    //   - a duration of 0 or less ends the animation as soon as it begins
    //     (it shows its end value if it fills forwards); an infinite one is
    //     one endless cycle that stays at its start;
    //   - a repeat count of 0 or less plays one cycle; an infinite one, or
    //     one whose active duration overflows, repeats for ever;
    //   - a speed of 0 or less stops the animation's time at its time
    //     offset (it never ends); an infinite speed ends it as soon as it
    //     begins;
    //   - an infinite begin time or time offset puts the animation before
    //     its start or after its end for ever.

    // Seconds on the platform clock's monotonic time line; 0 when added
    // means "now". In a group, relative to the group's start.
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double time) { m_beginTime = zeroIfNaN(time); }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = zeroIfNaN(duration); }
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = zeroIfNaN(count); }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool value) { m_autoreverses = value; }
    // The animation's own time runs at speed times its parent's, from
    // timeOffset at its begin: local = (parent - beginTime) * speed +
    // timeOffset. A speed that is not positive stops its time.
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = zeroIfNaN(speed); }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double offset) { m_timeOffset = zeroIfNaN(offset); }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool value) { m_removedOnCompletion = value; }
    const TimingFunction& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(TimingFunction function) { m_timingFunction = function; }
    AnimationDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(AnimationDelegate* delegate) { m_delegate = delegate; }

    // Duration including repeats and reversals, in the animation's own time
    // (0 or more, infinite when it repeats for ever).
    double activeDuration() const;
    // How long after its begin it ends on its parent's time line (infinite
    // when its time stands still).
    double activeDurationInParentTime() const;
    // Applies the animation to the values at a time relative to its begin
    // on its parent's time line; does nothing when it does not apply then
    // (before or after, per the fill mode).
    void applyAtLocalTime(double timeSinceBegin, PresentationValues&) const;

protected:
    Animation() = default;
    // progress: 0..1 through one cycle, after the timing function;
    // cycleTime: the time into the cycle before it (0 or more; infinite only
    // at the end of an endless cycle).
    virtual void apply(double progress, double cycleTime, PresentationValues&) const = 0;

private:
    static double zeroIfNaN(double value) { return value == value ? value : 0; }

    double m_beginTime { 0 };
    double m_duration { 0.25 };
    double m_repeatCount { 0 };
    bool m_autoreverses { false };
    double m_speed { 1 };
    double m_timeOffset { 0 };
    FillMode m_fillMode { FillMode::Removed };
    bool m_removedOnCompletion { true };
    TimingFunction m_timingFunction { TimingFunction::linear() };
    WeakPtr<AnimationDelegate> m_delegate;
};

// An animation of one key path of a layer. The key path is read when it is
// set; one the layer does not animate makes the animation run its clock
// and change nothing.
class PropertyAnimation : public Animation {
public:
    const std::string& keyPath() const { return m_keyPath; }
    void setKeyPath(std::string keyPath)
    {
        m_parsedKeyPath = LayerKeyPath::parse(keyPath);
        m_keyPath = std::move(keyPath);
    }
    LayerKeyPath parsedKeyPath() const { return m_parsedKeyPath; }

protected:
    explicit PropertyAnimation(std::string keyPath) { setKeyPath(std::move(keyPath)); }

private:
    std::string m_keyPath;
    LayerKeyPath m_parsedKeyPath;
};

class BasicAnimation final : public PropertyAnimation {
public:
    static Ref<BasicAnimation> create(std::string keyPath) { return adoptRef(*new BasicAnimation(std::move(keyPath))); }
    void setFromValue(std::optional<AnimationValue> value) { m_from = std::move(value); }
    void setToValue(std::optional<AnimationValue> value) { m_to = std::move(value); }
    void setByValue(std::optional<AnimationValue> value) { m_by = std::move(value); }
    const std::optional<AnimationValue>& fromValue() const { return m_from; }
    const std::optional<AnimationValue>& toValue() const { return m_to; }

private:
    explicit BasicAnimation(std::string keyPath)
        : PropertyAnimation(std::move(keyPath))
    {
    }
    void apply(double progress, double cycleTime, PresentationValues&) const override;
    std::optional<AnimationValue> m_from, m_to, m_by;
};

class KeyframeAnimation final : public PropertyAnimation {
public:
    static Ref<KeyframeAnimation> create(std::string keyPath) { return adoptRef(*new KeyframeAnimation(std::move(keyPath))); }
    void setValues(std::vector<AnimationValue> values) { m_values = std::move(values); }
    // One time (0..1) per value; without them the values are evenly spaced.
    void setKeyTimes(std::vector<double> times) { m_keyTimes = std::move(times); }
    // One per segment (values - 1); without them each segment is linear.
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }
    const std::vector<AnimationValue>& values() const { return m_values; }
    const std::vector<double>& keyTimes() const { return m_keyTimes; }
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }

private:
    explicit KeyframeAnimation(std::string keyPath)
        : PropertyAnimation(std::move(keyPath))
    {
    }
    void apply(double progress, double cycleTime, PresentationValues&) const override;
    std::vector<AnimationValue> m_values;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
};

class AnimationGroup final : public Animation {
public:
    static Ref<AnimationGroup> create() { return adoptRef(*new AnimationGroup); }
    void setAnimations(std::vector<Ref<Animation>> animations) { m_animations = std::move(animations); }
    const std::vector<Ref<Animation>>& animations() const { return m_animations; }

private:
    AnimationGroup() = default;
    void apply(double progress, double cycleTime, PresentationValues&) const override;
    std::vector<Ref<Animation>> m_animations;
};

} // namespace platform
