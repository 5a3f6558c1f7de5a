/*
 * Maps an animation key path name to its property and component by a linear search through a fixed
 * table of spellings. Any name not in the table gives the default: an Unknown property with the
 * Whole component.
 */
#include "platform/ui/LayerKeyPath.h"

namespace platform {

LayerKeyPath LayerKeyPath::parse(std::string_view name)
{
    using enum Property;
    using C = Component;
    struct Spelling {
        std::string_view name;
        LayerKeyPath keyPath;
    };
    // transform.rotation and transform.rotation.z both map to RotationZ, so key paths read from
    // either spelling compare equal. Matching is exact, so letter case counts, e.g. "Opacity" is
    // Unknown.
    static constexpr Spelling known[] {
        { "opacity", { Opacity, C::Whole } },
        { "position", { Position, C::Whole } },
        { "position.x", { Position, C::X } },
        { "position.y", { Position, C::Y } },
        { "bounds", { Bounds, C::Whole } },
        { "bounds.size", { Bounds, C::Size } },
        { "bounds.origin", { Bounds, C::Origin } },
        { "anchorPoint", { AnchorPoint, C::Whole } },
        { "anchorPoint.x", { AnchorPoint, C::X } },
        { "anchorPoint.y", { AnchorPoint, C::Y } },
        { "zPosition", { ZPosition, C::Whole } },
        { "cornerRadius", { CornerRadius, C::Whole } },
        { "backgroundColor", { BackgroundColor, C::Whole } },
        { "transform", { Transform, C::Whole } },
        { "transform.scale", { Transform, C::Scale } },
        { "transform.scale.x", { Transform, C::ScaleX } },
        { "transform.scale.y", { Transform, C::ScaleY } },
        { "transform.scale.z", { Transform, C::ScaleZ } },
        { "transform.rotation", { Transform, C::RotationZ } },
        { "transform.rotation.x", { Transform, C::RotationX } },
        { "transform.rotation.y", { Transform, C::RotationY } },
        { "transform.rotation.z", { Transform, C::RotationZ } },
        { "transform.translation", { Transform, C::Translation } },
        { "transform.translation.x", { Transform, C::TranslationX } },
        { "transform.translation.y", { Transform, C::TranslationY } },
        { "transform.translation.z", { Transform, C::TranslationZ } },
    };
    for (auto& spelling : known) {
        if (spelling.name == name)
            return spelling.keyPath;
    }
    // A default LayerKeyPath is Property::Unknown with Component::Whole, for which isKnown gives
    // false.
    return {};
}

} // namespace platform
