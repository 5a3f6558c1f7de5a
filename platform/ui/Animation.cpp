/*
 * Blends, reads and writes a layer's animated values, and evaluates animations over time.
 * interpolate blends two AnimationValues, and PresentationValues reads and writes them by parsed
 * key path; transform sub-paths go into TransformComponents, which composeTransformComponents
 * later folds into the matrix. Animation::applyAtLocalTime turns a time since the begin into local
 * time and applies the fill modes. It then finds the fraction through the current cycle and passes
 * it, after the timing function, to each subclass's apply. Basic and key-frame animations write
 * through setFiniteValue, which undoes any write that leaves a number non-finite; a group runs
 * applyAtLocalTime again for each member.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double blend(double a, double b, double t)
{
    // t = 0 gives a and t = 1 gives b; a t outside 0..1 goes past them, e.g. blend(10, 20, 1.5) =
    // 25.
    return a + (b - a) * t;
}

// Combines a base with a by-value: numbers and points add, and transforms concatenate. Any other
// pair, including sizes, rects, colors or values of different kinds, gives b unchanged.
AnimationValue add(const AnimationValue& a, const AnimationValue& b)
{
    if (auto* x = std::get_if<double>(&a); x && std::holds_alternative<double>(b))
        return *x + std::get<double>(b);
    if (auto* p = std::get_if<Point>(&a); p && std::holds_alternative<Point>(b))
        return Point { p->x + std::get<Point>(b).x, p->y + std::get<Point>(b).y };
    if (auto* t = std::get_if<Transform3D>(&a); t && std::holds_alternative<Transform3D>(b))
        return t->concat(std::get<Transform3D>(b));
    if (auto* t = std::get_if<AffineTransform>(&a); t && std::holds_alternative<AffineTransform>(b))
        return t->concat(std::get<AffineTransform>(b));
    return b;
}

// Animations set values through this: a value that is not finite, or that
// makes the layer's values so (a scale of 1e300 on a scale of 1e300), is
// left out, so a layer never holds what it cannot be drawn with.
void setFiniteValue(PresentationValues& values, LayerKeyPath keyPath, const AnimationValue& value)
{
    // The whole set is copied, so a result that is non-finite anywhere, not only in the key path
    // written, can be undone at once.
    PresentationValues before = values;
    values.setValueForKeyPath(keyPath, value);
    if (!values.isFinite())
        values = before;
}

} // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t)
{
    // Values of different kinds cannot blend, so the value switches at t = 0.5: 0.49 keeps from,
    // and 0.5 gives to.
    if (from.index() != to.index())
        return t < 0.5 ? from : to;
    return std::visit([&](const auto& a) -> AnimationValue {
        using T = std::decay_t<decltype(a)>;
        // The indices matched above, so to holds the same alternative as a and std::get does not
        // throw.
        const T& b = std::get<T>(to);
        if constexpr (std::is_same_v<T, double>)
            return blend(a, b, t);
        else if constexpr (std::is_same_v<T, Point>)
            return Point { blend(a.x, b.x, t), blend(a.y, b.y, t) };
        else if constexpr (std::is_same_v<T, Size>)
            return Size { blend(a.width, b.width, t), blend(a.height, b.height, t) };
        else if constexpr (std::is_same_v<T, Rect>)
            return Rect { { blend(a.origin.x, b.origin.x, t), blend(a.origin.y, b.origin.y, t) }, { blend(a.size.width, b.size.width, t), blend(a.size.height, b.size.height, t) } };
        else if constexpr (std::is_same_v<T, Color>)
            return Color { blend(a.red, b.red, t), blend(a.green, b.green, t), blend(a.blue, b.blue, t), blend(a.alpha, b.alpha, t) };
        else if constexpr (std::is_same_v<T, AffineTransform>)
            return AffineTransform { blend(a.a, b.a, t), blend(a.b, b.b, t), blend(a.c, b.c, t), blend(a.d, b.d, t), blend(a.tx, b.tx, t), blend(a.ty, b.ty, t) };
        else
            return Transform3D::interpolate(a, b, t);
    },
        from);
}

Transform3D TransformComponents::matrix() const
{
    // A rotation of zero is skipped instead of concatenating an identity; the order of the
    // products is what the header describes.
    Transform3D result = Transform3D::scale(scaleX, scaleY, scaleZ);
    if (rotationX != 0)
        result = result.concat(Transform3D::rotation(rotationX, 1, 0, 0));
    if (rotationY != 0)
        result = result.concat(Transform3D::rotation(rotationY, 0, 1, 0));
    if (rotationZ != 0)
        result = result.concat(Transform3D::rotation(rotationZ, 0, 0, 1));
    return result.concat(Transform3D::translation(translationX, translationY, translationZ));
}

std::optional<AnimationValue> PresentationValues::valueForKeyPath(LayerKeyPath keyPath) const
{
    using Property = LayerKeyPath::Property;
    using Component = LayerKeyPath::Component;
    const TransformComponents& parts = transformComponents;
    switch (keyPath.property) {
    case Property::Unknown:
        return std::nullopt;
    case Property::Opacity:
        return opacity;
    case Property::ZPosition:
        return zPosition;
    case Property::CornerRadius:
        return cornerRadius;
    case Property::BackgroundColor:
        if (backgroundColor)
            return *backgroundColor;
        return std::nullopt;
    case Property::Position:
    case Property::AnchorPoint: {
        // X and Y read one coordinate as a number; any other component reads the whole point.
        Point point = keyPath.property == Property::Position ? position : anchorPoint;
        if (keyPath.component == Component::X)
            return point.x;
        if (keyPath.component == Component::Y)
            return point.y;
        return point;
    }
    case Property::Bounds:
        // Components other than Size and Origin read the whole rect.
        if (keyPath.component == Component::Size)
            return bounds.size;
        if (keyPath.component == Component::Origin)
            return bounds.origin;
        return bounds;
    case Property::Transform:
        switch (keyPath.component) {
        case Component::Scale:
            // Scale reads the mean of the three scales, e.g. 1, 2 and 3 give 2. It matches the
            // value written only when all three are equal, which a write of Scale ensures.
            return (parts.scaleX + parts.scaleY + parts.scaleZ) / 3;
        case Component::ScaleX:
            return parts.scaleX;
        case Component::ScaleY:
            return parts.scaleY;
        case Component::ScaleZ:
            return parts.scaleZ;
        case Component::RotationX:
            return parts.rotationX;
        case Component::RotationY:
            return parts.rotationY;
        case Component::RotationZ:
            return parts.rotationZ;
        case Component::Translation:
            // Only x and y, as a Size; translationZ is read through TranslationZ alone.
            return Size { parts.translationX, parts.translationY };
        case Component::TranslationX:
            return parts.translationX;
        case Component::TranslationY:
            return parts.translationY;
        case Component::TranslationZ:
            return parts.translationZ;
        default:
            // Whole, and any component not listed, read the matrix, which does not include the
            // components.
            return transform;
        }
    }
    return std::nullopt;
}

void PresentationValues::setValueForKeyPath(LayerKeyPath keyPath, const AnimationValue& value)
{
    using Property = LayerKeyPath::Property;
    using Component = LayerKeyPath::Component;
    // At most one of these is non-null, the one matching the variant's alternative.
    const double* number = std::get_if<double>(&value);
    const Point* point = std::get_if<Point>(&value);
    const Size* size = std::get_if<Size>(&value);
    TransformComponents& parts = transformComponents;
    switch (keyPath.property) {
    case Property::Unknown:
        return;
    case Property::Opacity:
        if (number)
            opacity = *number;
        return;
    case Property::ZPosition:
        if (number)
            zPosition = *number;
        return;
    case Property::CornerRadius:
        if (number)
            cornerRadius = *number;
        return;
    case Property::BackgroundColor:
        if (auto* color = std::get_if<Color>(&value))
            backgroundColor = *color;
        return;
    case Property::Position:
    case Property::AnchorPoint: {
        // A reference, so each write below goes into position or anchorPoint itself.
        Point& target = keyPath.property == Property::Position ? position : anchorPoint;
        // A component given a value of the wrong kind, or any other component, leaves the point as
        // it was.
        if (keyPath.component == Component::X && number)
            target.x = *number;
        else if (keyPath.component == Component::Y && number)
            target.y = *number;
        else if (keyPath.component == Component::Whole && point)
            target = *point;
        return;
    }
    case Property::Bounds:
        if (keyPath.component == Component::Size && size)
            bounds.size = *size;
        else if (keyPath.component == Component::Origin && point)
            bounds.origin = *point;
        else if (auto* rect = std::get_if<Rect>(&value); keyPath.component == Component::Whole && rect)
            bounds = *rect;
        return;
    case Property::Transform:
        // Whole replaces only the matrix; components set through sub-paths stay and still apply
        // before it.
        if (keyPath.component == Component::Whole) {
            if (auto* transform3D = std::get_if<Transform3D>(&value))
                transform = *transform3D;
            else if (auto* affine = std::get_if<AffineTransform>(&value))
                transform = Transform3D::fromAffine(*affine);
            return;
        }
        if (keyPath.component == Component::Translation) {
            // A point (a "P" value) moves the layer as well as a size does.
            if (size) {
                parts.translationX = size->width;
                parts.translationY = size->height;
            } else if (point) {
                parts.translationX = point->x;
                parts.translationY = point->y;
            }
            return;
        }
        // Every sub-path left needs a number.
        if (!number)
            return;
        switch (keyPath.component) {
        case Component::Scale:
            // Sets all three axes, so a later read of Scale gives back this number.
            parts.scaleX = parts.scaleY = parts.scaleZ = *number;
            break;
        case Component::ScaleX:
            parts.scaleX = *number;
            break;
        case Component::ScaleY:
            parts.scaleY = *number;
            break;
        case Component::ScaleZ:
            parts.scaleZ = *number;
            break;
        case Component::RotationX:
            parts.rotationX = *number;
            break;
        case Component::RotationY:
            parts.rotationY = *number;
            break;
        case Component::RotationZ:
            parts.rotationZ = *number;
            break;
        case Component::TranslationX:
            parts.translationX = *number;
            break;
        case Component::TranslationY:
            parts.translationY = *number;
            break;
        case Component::TranslationZ:
            parts.translationZ = *number;
            break;
        // Whole and Translation returned above; components such as Size, Origin, X or Y have no
        // meaning here and are ignored.
        default:
            break;
        }
        return;
    }
}

void PresentationValues::composeTransformComponents()
{
    // With identity components the transform is already final, so the matrix product is skipped.
    if (transformComponents.isIdentity())
        return;
    Transform3D composed = transformComponents.matrix().concat(transform);
    // The components are cleared even when the result is dropped below, so a composition that
    // overflows drops them and keeps the transform as it was.
    transformComponents = {};
    auto elements = composed.elements();
    // Components that are finite each may still overflow together.
    if (std::all_of(elements.begin(), elements.end(), [](double element) { return std::isfinite(element); }))
        transform = composed;
}

bool PresentationValues::isFinite() const
{
    auto finite = [](std::initializer_list<double> numbers) {
        return std::all_of(numbers.begin(), numbers.end(), [](double number) { return std::isfinite(number); });
    };
    auto& t = transform;
    // sublayerTransform is not checked; the values checked are the ones an animation can set.
    if (!finite({ opacity, position.x, position.y, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height, anchorPoint.x, anchorPoint.y, zPosition, cornerRadius }))
        return false;
    auto& c = transformComponents;
    if (!finite({ c.scaleX, c.scaleY, c.scaleZ, c.rotationX, c.rotationY, c.rotationZ, c.translationX, c.translationY, c.translationZ }))
        return false;
    if (!finite({ t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44 }))
        return false;
    // A layer with no background color counts as finite.
    return !backgroundColor || finite({ backgroundColor->red, backgroundColor->green, backgroundColor->blue, backgroundColor->alpha });
}

std::optional<FillMode> fillModeNamed(std::string_view name)
{
    // Names match exactly and by case; any other name gives no mode.
    if (name == "removed")
        return FillMode::Removed;
    if (name == "forwards")
        return FillMode::Forwards;
    if (name == "backwards")
        return FillMode::Backwards;
    if (name == "both")
        return FillMode::Both;
    return std::nullopt;
}

double Animation::activeDuration() const
{
    // Zero and negative durations both give an active duration of 0.
    if (!(m_duration > 0))
        return 0;
    // e.g. duration 2, repeat count 1.5 and autoreverses: 2 × 1.5 × 2 = 6.
    double cycles = m_repeatCount > 0 ? m_repeatCount : 1;
    // Both factors are positive, so the product is too, or infinite.
    return m_duration * cycles * (m_autoreverses ? 2 : 1);
}

double Animation::activeDurationInParentTime() const
{
    // Time that stands still, or starts infinitely far before the start,
    // never reaches the end.
    if (!(m_speed > 0) || m_timeOffset == -INFINITY)
        return INFINITY;
    // e.g. active duration 6, offset 2 and speed 2: (6 − 2) / 2 = 2 seconds. An offset of −1 gives
    // 3.5 instead.
    double remaining = activeDuration() - m_timeOffset;
    // Infinite active duration and time offset: the animation's time is
    // past its end from the start (see applyAtLocalTime).
    if (std::isnan(remaining))
        return 0;
    double inParent = remaining / m_speed;
    // Infinite over infinite: as fast as it is long, so it ends at once.
    if (std::isnan(inParent))
        return 0;
    // An offset past the end makes this negative; it is clamped, so the animation ends at its
    // begin.
    return std::max(0.0, inParent);
}

void Animation::applyAtLocalTime(double timeSinceBegin, PresentationValues& values) const
{
    // An infinite time less an infinite begin time: taken as the begin.
    if (std::isnan(timeSinceBegin))
        timeSinceBegin = 0;
    double localTime = timeSinceBegin;
    // A negative time, before the begin, is kept as it is, without speed or offset, and only
    // decides whether the animation fills backwards.
    if (timeSinceBegin >= 0) {
        // Its time stands still at the offset unless the speed is positive;
        // at the very begin it is the offset whatever the speed.
        double run = m_speed > 0 && timeSinceBegin > 0 ? timeSinceBegin * m_speed : 0;
        // e.g. 3 seconds after the begin, speed 2 and offset 1 give local time 7.
        localTime = run + m_timeOffset;
        // An infinite run against an offset infinitely far back: the offset
        // holds, as it does in activeDurationInParentTime.
        if (std::isnan(localTime))
            localTime = m_timeOffset;
    }
    double active = activeDuration();
    bool fillsBackwards = m_fillMode == FillMode::Backwards || m_fillMode == FillMode::Both;
    bool fillsForwards = m_fillMode == FillMode::Forwards || m_fillMode == FillMode::Both;
    if (localTime < 0) {
        if (!fillsBackwards)
            return;
        // Filling backwards shows the animation's start.
        localTime = 0;
    }
    // An endless animation has ended too when its time is infinite.
    bool ended = localTime >= active;
    if (ended) {
        if (!fillsForwards)
            return;
        // Filling forwards holds the end of the active duration.
        localTime = active;
    }
    double fraction;
    double cycleTime;
    // A duration of zero or less shows the end value at once, with no cycle to divide.
    if (!(m_duration > 0)) {
        fraction = 1;
        cycleTime = 0;
    } else if (ended) {
        // The end of the last cycle: forwards, or back at the start when
        // the cycle reverses.
        fraction = m_autoreverses ? 0 : 1;
        cycleTime = m_autoreverses ? 0 : m_duration;
    } else {
        // Here localTime is finite: it is below the active duration.
        double cycleLength = m_duration * (m_autoreverses ? 2 : 1);
        // e.g. duration 2 with autoreverses: the cycle is 4. Local time 5 gives cycleTime 1 and
        // fraction 0.5; local time 7 gives 3, folded to 1, so fraction 0.5 on the way back.
        cycleTime = std::fmod(localTime, cycleLength); // localTime itself when the cycle is endless
        if (cycleTime > m_duration)
            cycleTime = cycleLength - cycleTime; // reversing half
        fraction = cycleTime / m_duration; // 0 in an endless cycle
    }
    // The timing function bends the linear fraction; the subclass gets the eased progress and the
    // raw time into the cycle.
    apply(m_timingFunction.valueAt(fraction), cycleTime, values);
}

void BasicAnimation::apply(double progress, double, PresentationValues& values) const
{
    LayerKeyPath keyPath = parsedKeyPath();
    auto current = values.valueForKeyPath(keyPath);
    // An unknown key path, or a background color that is not set, gives no current value, and
    // nothing changes.
    if (!current)
        return;
    // Missing ends are filled from the others: only to = 10 and by = 2 gives from = 12, moving 12
    // to 10; only by = 2 on a current 5 gives 5 to 7; neither gives the current value at both
    // ends.
    AnimationValue from = m_from ? *m_from : (m_to && m_by ? add(*m_to, *m_by) : *current);
    AnimationValue to = m_to ? *m_to : (m_by ? add(from, *m_by) : *current);
    if (m_from && m_by && !m_to)
        to = add(*m_from, *m_by);
    setFiniteValue(values, keyPath, interpolate(from, to, progress));
}

void KeyframeAnimation::apply(double progress, double, PresentationValues& values) const
{
    LayerKeyPath keyPath = parsedKeyPath();
    // No values, or a key path the layer does not animate, leave the values unchanged.
    if (m_values.empty() || !keyPath.isKnown())
        return;
    size_t count = m_values.size();
    if (count == 1) {
        setFiniteValue(values, keyPath, m_values[0]);
        return;
    }
    auto timeOf = [&](size_t i) {
        // Key times are used only with exactly one per value; any other count falls back to even
        // spacing, e.g. 0, 0.5 and 1 for three values.
        if (m_keyTimes.size() == count)
            return m_keyTimes[i];
        return double(i) / double(count - 1);
    };
    // Progress at or before the first time holds the first value.
    if (progress <= timeOf(0)) {
        setFiniteValue(values, keyPath, m_values.front());
        return;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        double start = timeOf(i), end = timeOf(i + 1);
        // Segments that end before progress are skipped, except the last, which takes any progress
        // past the final time; the clamp below holds it at its end.
        if (progress > end && i + 2 < count)
            continue;
        // A segment of zero or negative length counts as done. e.g. times 0, 0.2 and 1 with
        // progress 0.6 land in the second segment at (0.6 − 0.2) / 0.8 = 0.5.
        double local = end > start ? (progress - start) / (end - start) : 1.0;
        // Infinite key times (only the middle ones may be anything) give no
        // usable fraction: the segment counts as done.
        local = std::isnan(local) ? 1.0 : std::clamp(local, 0.0, 1.0);
        // A segment without a timing function stays linear.
        if (i < m_timingFunctions.size())
            local = m_timingFunctions[i].valueAt(local);
        setFiniteValue(values, keyPath, interpolate(m_values[i], m_values[i + 1], local));
        return;
    }
}

void AnimationGroup::apply(double progress, double cycleTime, PresentationValues& values) const
{
    // The members run on the group's time line, from its start. An endless
    // cycle has no progress to ease, so its members take the time as it is.
    double groupTime = std::isfinite(duration()) ? progress * duration() : cycleTime;
    // Members write to the same values in order, so a later member on the same key path overrides
    // an earlier one.
    for (auto& animation : m_animations)
        animation->applyAtLocalTime(groupTime - animation->beginTime(), values);
}

} // namespace platform
