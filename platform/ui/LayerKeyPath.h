// A layer key path read once, when an animation is made: the property it
// animates and the component of that property, so that applying the
// animation on every frame is a switch, not a string comparison.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct LayerKeyPath {
    enum class Property : uint8_t {
        Unknown,
        Opacity,
        Position,
        Bounds,
        AnchorPoint,
        ZPosition,
        CornerRadius,
        BackgroundColor,
        Transform,
    };
    enum class Component : uint8_t {
        Whole,
        // position.x, anchorPoint.x ...
        X,
        Y,
        // bounds.size, bounds.origin
        Size,
        Origin,
        // The sub-paths of transform.
        Scale,
        ScaleX,
        ScaleY,
        ScaleZ,
        RotationX,
        RotationY,
        RotationZ,
        Translation,
        TranslationX,
        TranslationY,
        TranslationZ,
    };

    Property property { Property::Unknown };
    Component component { Component::Whole };

    // The key path of the name; one the layer does not animate gives
    // Property::Unknown.
    static LayerKeyPath parse(std::string_view);

    bool isKnown() const { return property != Property::Unknown; }
    bool operator==(const LayerKeyPath&) const = default;
};

} // namespace platform
