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

Transform3D TransformComponents::matrix() const
{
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
        Point point = keyPath.property == Property::Position ? position : anchorPoint;
        if (keyPath.component == Component::X)
            return point.x;
        if (keyPath.component == Component::Y)
            return point.y;
        return point;
    }
    case Property::Bounds:
        if (keyPath.component == Component::Size)
            return bounds.size;
        if (keyPath.component == Component::Origin)
            return bounds.origin;
        return bounds;
    case Property::Transform:
        switch (keyPath.component) {
        case Component::Scale:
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
            return Size { parts.translationX, parts.translationY };
        case Component::TranslationX:
            return parts.translationX;
        case Component::TranslationY:
            return parts.translationY;
        case Component::TranslationZ:
            return parts.translationZ;
        default:
            return transform;
        }
    }
    return std::nullopt;
}

void PresentationValues::setValueForKeyPath(LayerKeyPath keyPath, const AnimationValue& value)
{
    using Property = LayerKeyPath::Property;
    using Component = LayerKeyPath::Component;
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
        Point& target = keyPath.property == Property::Position ? position : anchorPoint;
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
        if (!number)
            return;
        switch (keyPath.component) {
        case Component::Scale:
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
        default:
            break;
        }
        return;
    }
}

void PresentationValues::composeTransformComponents()
{
    if (transformComponents.isIdentity())
        return;
    transform = transformComponents.matrix().concat(transform);
    transformComponents = {};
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
    LayerKeyPath keyPath = parsedKeyPath();
    auto current = values.valueForKeyPath(keyPath);
    if (!current)
        return;
    AnimationValue from = m_from ? *m_from : (m_to && m_by ? add(*m_to, *m_by) : *current);
    AnimationValue to = m_to ? *m_to : (m_by ? add(from, *m_by) : *current);
    if (m_from && m_by && !m_to)
        to = add(*m_from, *m_by);
    values.setValueForKeyPath(keyPath, interpolate(from, to, progress));
}

void KeyframeAnimation::apply(double progress, PresentationValues& values) const
{
    LayerKeyPath keyPath = parsedKeyPath();
    if (m_values.empty() || !keyPath.isKnown())
        return;
    size_t count = m_values.size();
    if (count == 1) {
        values.setValueForKeyPath(keyPath, m_values[0]);
        return;
    }
    auto timeOf = [&](size_t i) {
        if (m_keyTimes.size() == count)
            return m_keyTimes[i];
        return double(i) / double(count - 1);
    };
    if (progress <= timeOf(0)) {
        values.setValueForKeyPath(keyPath, m_values.front());
        return;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        double start = timeOf(i), end = timeOf(i + 1);
        if (progress > end && i + 2 < count)
            continue;
        double local = end > start ? std::clamp((progress - start) / (end - start), 0.0, 1.0) : 1.0;
        if (i < m_timingFunctions.size())
            local = m_timingFunctions[i].valueAt(local);
        values.setValueForKeyPath(keyPath, interpolate(m_values[i], m_values[i + 1], local));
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
