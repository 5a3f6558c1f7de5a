#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double blend(double a, double b, double t)
{
    return a + (b - a) * t;
}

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
void setFiniteValue(PresentationValues& values, std::string_view keyPath, const AnimationValue& value)
{
    PresentationValues before = values;
    values.setValueForKeyPath(keyPath, value);
    if (!values.isFinite())
        values = before;
}

} // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t)
{
    if (from.index() != to.index())
        return t < 0.5 ? from : to;
    return std::visit([&](const auto& a) -> AnimationValue {
        using T = std::decay_t<decltype(a)>;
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

std::optional<AnimationValue> PresentationValues::valueForKeyPath(std::string_view keyPath) const
{
    if (keyPath == "opacity")
        return opacity;
    if (keyPath == "transform")
        return transform;
    if (keyPath == "position")
        return position;
    if (keyPath == "position.x")
        return position.x;
    if (keyPath == "position.y")
        return position.y;
    if (keyPath == "bounds")
        return bounds;
    if (keyPath == "bounds.size")
        return bounds.size;
    if (keyPath == "bounds.origin")
        return bounds.origin;
    if (keyPath == "backgroundColor" && backgroundColor)
        return *backgroundColor;
    // Sub-properties of the transform start from their neutral values.
    if (keyPath == "transform.scale" || keyPath == "transform.scale.x" || keyPath == "transform.scale.y" || keyPath == "transform.scale.z")
        return 1.0;
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.x" || keyPath == "transform.rotation.y" || keyPath == "transform.rotation.z"
        || keyPath == "transform.translation.x" || keyPath == "transform.translation.y" || keyPath == "transform.translation.z")
        return 0.0;
    if (keyPath == "transform.translation")
        return Size {};
    return std::nullopt;
}

void PresentationValues::setValueForKeyPath(std::string_view keyPath, const AnimationValue& value)
{
    auto number = std::get_if<double>(&value);
    if (keyPath == "opacity" && number)
        opacity = *number;
    else if (keyPath == "transform" && std::holds_alternative<Transform3D>(value))
        transform = std::get<Transform3D>(value);
    else if (keyPath == "transform" && std::holds_alternative<AffineTransform>(value))
        transform = Transform3D::fromAffine(std::get<AffineTransform>(value));
    else if (keyPath == "position" && std::holds_alternative<Point>(value))
        position = std::get<Point>(value);
    else if (keyPath == "position.x" && number)
        position.x = *number;
    else if (keyPath == "position.y" && number)
        position.y = *number;
    else if (keyPath == "bounds" && std::holds_alternative<Rect>(value))
        bounds = std::get<Rect>(value);
    else if (keyPath == "bounds.size" && std::holds_alternative<Size>(value))
        bounds.size = std::get<Size>(value);
    else if (keyPath == "bounds.origin" && std::holds_alternative<Point>(value))
        bounds.origin = std::get<Point>(value);
    else if (keyPath == "backgroundColor" && std::holds_alternative<Color>(value))
        backgroundColor = std::get<Color>(value);
    else if (number && (keyPath == "transform.scale" || keyPath == "transform.scale.x" || keyPath == "transform.scale.y")) {
        double sx = keyPath == "transform.scale.y" ? 1.0 : *number;
        double sy = keyPath == "transform.scale.x" ? 1.0 : *number;
        transform = Transform3D::scale(sx, sy, 1).concat(transform);
    } else if (number && keyPath == "transform.scale.z")
        transform = Transform3D::scale(1, 1, *number).concat(transform);
    else if (number && (keyPath == "transform.rotation" || keyPath == "transform.rotation.z"))
        transform = Transform3D::rotation(*number, 0, 0, 1).concat(transform);
    else if (number && keyPath == "transform.rotation.x")
        transform = Transform3D::rotation(*number, 1, 0, 0).concat(transform);
    else if (number && keyPath == "transform.rotation.y")
        transform = Transform3D::rotation(*number, 0, 1, 0).concat(transform);
    else if (number && keyPath == "transform.translation.x")
        transform = transform.concat(Transform3D::translation(*number, 0, 0));
    else if (number && keyPath == "transform.translation.y")
        transform = transform.concat(Transform3D::translation(0, *number, 0));
    else if (number && keyPath == "transform.translation.z")
        transform = transform.concat(Transform3D::translation(0, 0, *number));
    else if (keyPath == "transform.translation" && std::holds_alternative<Size>(value)) {
        Size offset = std::get<Size>(value);
        transform = transform.concat(Transform3D::translation(offset.width, offset.height, 0));
    }
}

bool PresentationValues::isFinite() const
{
    auto finite = [](std::initializer_list<double> numbers) {
        return std::all_of(numbers.begin(), numbers.end(), [](double number) { return std::isfinite(number); });
    };
    auto& t = transform;
    if (!finite({ opacity, position.x, position.y, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height }))
        return false;
    if (!finite({ t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44 }))
        return false;
    return !backgroundColor || finite({ backgroundColor->red, backgroundColor->green, backgroundColor->blue, backgroundColor->alpha });
}

std::optional<FillMode> fillModeNamed(std::string_view name)
{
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
    if (!(m_duration > 0))
        return 0;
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
    double remaining = activeDuration() - m_timeOffset;
    // Infinite active duration and time offset: the animation's time is
    // past its end from the start (see applyAtLocalTime).
    if (std::isnan(remaining))
        return 0;
    double inParent = remaining / m_speed;
    // Infinite over infinite: as fast as it is long, so it ends at once.
    if (std::isnan(inParent))
        return 0;
    return std::max(0.0, inParent);
}

void Animation::applyAtLocalTime(double timeSinceBegin, PresentationValues& values) const
{
    // A begin time as far off as the time asked for gives no time at all.
    if (std::isnan(timeSinceBegin))
        timeSinceBegin = 0;
    double localTime = timeSinceBegin;
    if (timeSinceBegin >= 0) {
        // Its time stands still at the offset unless the speed is positive;
        // at the very begin it is the offset whatever the speed.
        double run = m_speed > 0 && timeSinceBegin > 0 ? timeSinceBegin * m_speed : 0;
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
        localTime = 0;
    }
    // An endless animation has ended too when its time is infinite.
    bool ended = localTime >= active;
    if (ended) {
        if (!fillsForwards)
            return;
        localTime = active;
    }
    double fraction;
    double cycleTime;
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
        cycleTime = std::fmod(localTime, cycleLength); // localTime itself when the cycle is endless
        if (cycleTime > m_duration)
            cycleTime = cycleLength - cycleTime; // reversing half
        fraction = cycleTime / m_duration; // 0 in an endless cycle
    }
    apply(m_timingFunction.valueAt(fraction), cycleTime, values);
}

void BasicAnimation::apply(double progress, double, PresentationValues& values) const
{
    auto current = values.valueForKeyPath(m_keyPath);
    if (!current)
        return;
    AnimationValue from = m_from ? *m_from : (m_to && m_by ? add(*m_to, *m_by) : *current);
    AnimationValue to = m_to ? *m_to : (m_by ? add(from, *m_by) : *current);
    if (m_from && m_by && !m_to)
        to = add(*m_from, *m_by);
    setFiniteValue(values, m_keyPath, interpolate(from, to, progress));
}

void KeyframeAnimation::apply(double progress, double, PresentationValues& values) const
{
    if (m_values.empty())
        return;
    size_t count = m_values.size();
    if (count == 1) {
        setFiniteValue(values, m_keyPath, m_values[0]);
        return;
    }
    auto timeOf = [&](size_t i) {
        if (m_keyTimes.size() == count)
            return m_keyTimes[i];
        return double(i) / double(count - 1);
    };
    if (progress <= timeOf(0)) {
        setFiniteValue(values, m_keyPath, m_values.front());
        return;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        double start = timeOf(i), end = timeOf(i + 1);
        if (progress > end && i + 2 < count)
            continue;
        double local = end > start ? (progress - start) / (end - start) : 1.0;
        // Infinite key times (only the middle ones may be anything) give no
        // usable fraction: the segment counts as done.
        local = std::isnan(local) ? 1.0 : std::clamp(local, 0.0, 1.0);
        if (i < m_timingFunctions.size())
            local = m_timingFunctions[i].valueAt(local);
        setFiniteValue(values, m_keyPath, interpolate(m_values[i], m_values[i + 1], local));
        return;
    }
}

void AnimationGroup::apply(double progress, double cycleTime, PresentationValues& values) const
{
    // The members run on the group's time line, from its start. An endless
    // cycle has no progress to ease, so its members take the time as it is.
    double groupTime = std::isfinite(duration()) ? progress * duration() : cycleTime;
    for (auto& animation : m_animations)
        animation->applyAtLocalTime(groupTime - animation->beginTime(), values);
}

} // namespace platform
