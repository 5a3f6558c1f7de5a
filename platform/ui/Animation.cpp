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
    double cycles = m_repeatCount > 0 ? m_repeatCount : 1;
    return m_duration * cycles * (m_autoreverses ? 2 : 1);
}

double Animation::activeDurationInParentTime() const
{
    if (!(m_speed > 0))
        return INFINITY;
    return std::max(0.0, (activeDuration() - m_timeOffset) / m_speed);
}

void Animation::applyAtLocalTime(double timeSinceBegin, PresentationValues& values) const
{
    double localTime = timeSinceBegin < 0 ? timeSinceBegin : timeSinceBegin * std::max(m_speed, 0.0) + m_timeOffset;
    double active = activeDuration();
    bool fillsBackwards = m_fillMode == FillMode::Backwards || m_fillMode == FillMode::Both;
    bool fillsForwards = m_fillMode == FillMode::Forwards || m_fillMode == FillMode::Both;
    if (localTime < 0) {
        if (!fillsBackwards)
            return;
        localTime = 0;
    }
    bool ended = localTime >= active;
    if (ended) {
        if (!fillsForwards)
            return;
        localTime = active;
    }
    double cycleLength = m_duration * (m_autoreverses ? 2 : 1);
    double fraction;
    if (m_duration <= 0)
        fraction = 1;
    else if (ended) {
        // The end of the last cycle: forwards, or back at the start when
        // the cycle reverses.
        fraction = m_autoreverses ? 0 : 1;
    } else {
        double inCycle = std::fmod(localTime, cycleLength);
        fraction = inCycle / m_duration;
        if (fraction > 1)
            fraction = 2 - fraction; // reversing half
    }
    apply(m_timingFunction.valueAt(fraction), values);
}

void BasicAnimation::apply(double progress, PresentationValues& values) const
{
    auto current = values.valueForKeyPath(m_keyPath);
    if (!current)
        return;
    AnimationValue from = m_from ? *m_from : (m_to && m_by ? add(*m_to, *m_by) : *current);
    AnimationValue to = m_to ? *m_to : (m_by ? add(from, *m_by) : *current);
    if (m_from && m_by && !m_to)
        to = add(*m_from, *m_by);
    values.setValueForKeyPath(m_keyPath, interpolate(from, to, progress));
}

void KeyframeAnimation::apply(double progress, PresentationValues& values) const
{
    if (m_values.empty())
        return;
    size_t count = m_values.size();
    if (count == 1) {
        values.setValueForKeyPath(m_keyPath, m_values[0]);
        return;
    }
    auto timeOf = [&](size_t i) {
        if (m_keyTimes.size() == count)
            return m_keyTimes[i];
        return double(i) / double(count - 1);
    };
    if (progress <= timeOf(0)) {
        values.setValueForKeyPath(m_keyPath, m_values.front());
        return;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        double start = timeOf(i), end = timeOf(i + 1);
        if (progress > end && i + 2 < count)
            continue;
        double local = end > start ? std::clamp((progress - start) / (end - start), 0.0, 1.0) : 1.0;
        if (i < m_timingFunctions.size())
            local = m_timingFunctions[i].valueAt(local);
        values.setValueForKeyPath(m_keyPath, interpolate(m_values[i], m_values[i + 1], local));
        return;
    }
}

void AnimationGroup::apply(double progress, PresentationValues& values) const
{
    // The members run on the group's time line, from its start.
    double groupTime = progress * duration();
    for (auto& animation : m_animations)
        animation->applyAtLocalTime(groupTime - animation->beginTime(), values);
}

} // namespace platform
