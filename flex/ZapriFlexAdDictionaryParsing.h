// Reading the leaf values of flex ad markup. The markup is loosely typed:
// numbers may arrive as strings, geometry as flat arrays of numbers, fill
// modes and timing functions as short codes, animation values with a type
// code. Every operation takes the decoded value (null when its key is
// absent) and a default, and always answers with a usable value: anything
// absent, of the wrong kind or malformed gives the default. Nothing here
// reports an error, and nothing holds state.
//
// Each converter has a reader twin (readFloat, readRect, ...) that the
// converter is made of: it answers the value only when it was usable, and
// says in a few words what was wrong with it, or odd about it (a string with
// no leading number is read, as 0, but rarely meant so). The builder uses
// the readers to tell ad makers where their markup fell back to defaults.
#pragma once

#include "platform/base/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TimingFunction.h"

#include <optional>
#include <string>
#include <string_view>

namespace zapri {

// What a reader made of a value. Absent (a null value pointer): no value,
// no problem. Unusable: no value, and the problem says why. Usable: the
// value, with a problem only when it was read in a way that is rarely meant.
template<typename T> struct ZapriFlexValueReading {
    std::optional<T> value;
    std::string problem;

    T valueOr(T defaultValue) const { return value.value_or(std::move(defaultValue)); }
};

class ZapriFlexAdDictionaryParsing {
public:
    // Gives the from- or to-value of an animation whose values have the
    // given type code; one of the two default operations below.
    using DefaultValueProvider = std::optional<platform::AnimationValue> (*)(std::string_view typeCode);

    // Numbers (booleans included) by their value; strings by their leading
    // part (see platform/base/StringUtilities.h), so a string never gives the
    // default, even when it holds no number; anything else gives it.
    static bool boolWithValue(const platform::Value*, bool defaultValue);
    // A fractional number is truncated toward zero.
    static int integerWithValue(const platform::Value*, int defaultValue);
    static float floatWithValue(const platform::Value*, float defaultValue);

    // Arrays of a fixed number of elements, each a number or a string read
    // as a float; longer arrays have their extra elements ignored. Reading is
    // all or nothing: a value that is not such an array gives the default as
    // a whole. Colours are [red, green, blue, alpha] in fractions of full
    // intensity, not clamped; with no default, an unreadable value gives
    // none, which tells that no colour was given.
    static std::optional<platform::Color> colorWithValue(const platform::Value*, std::optional<platform::Color> defaultValue);
    // [x, y]
    static platform::Point pointWithValue(const platform::Value*, platform::Point defaultValue);
    // [width, height]
    static platform::Size sizeWithValue(const platform::Value*, platform::Size defaultValue);
    // [x, y, width, height]
    static platform::Rect rectWithValue(const platform::Value*, platform::Rect defaultValue);
    // [a, b, c, d, tx, ty]
    static platform::AffineTransform affineTransformWithValue(const platform::Value*, platform::AffineTransform defaultValue);
    // Sixteen elements, m11 to m44 row by row.
    static platform::Transform3D transform3DWithValue(const platform::Value*, platform::Transform3D defaultValue);

    // "r" removed, "f" forwards, "b" backwards, "fb" both, case included;
    // anything else gives the default.
    static platform::FillMode fillModeWithValue(const platform::Value*, platform::FillMode defaultValue);
    // "l" linear, "i" ease in, "o" ease out, "io" ease in and out, case
    // included; anything else gives the function of the default name (a
    // name that TimingFunction::named knows).
    static platform::TimingFunction timingFunctionWithValue(const platform::Value*, std::string_view defaultName);

    // One animation value of the kind that the type code names: "F" a
    // number, "R" a rect, "P" a point, "S" a size, "AT" an affine transform,
    // "T3" a 3D transform, each read as above with the provider's value for
    // the code as default. The provider is asked first, on every call; any
    // other code (case counts) gives none.
    static std::optional<platform::AnimationValue> valueOfTypeWithValue(std::string_view typeCode, const platform::Value*, DefaultValueProvider);

    // The defaults of animation values: 0 (from) or 1 (to) for "F"; the zero
    // rect, point and size and the identity transforms, the same for both;
    // none for any other code.
    static std::optional<platform::AnimationValue> defaultAnimationFromValueWithValueType(std::string_view typeCode);
    static std::optional<platform::AnimationValue> defaultAnimationToValueWithValueType(std::string_view typeCode);

    // The readers the converters above are made of (same rules).
    static ZapriFlexValueReading<bool> readBool(const platform::Value*);
    static ZapriFlexValueReading<int> readInteger(const platform::Value*);
    static ZapriFlexValueReading<float> readFloat(const platform::Value*);
    static ZapriFlexValueReading<platform::Color> readColor(const platform::Value*);
    static ZapriFlexValueReading<platform::Point> readPoint(const platform::Value*);
    static ZapriFlexValueReading<platform::Size> readSize(const platform::Value*);
    static ZapriFlexValueReading<platform::Rect> readRect(const platform::Value*);
    static ZapriFlexValueReading<platform::AffineTransform> readAffineTransform(const platform::Value*);
    static ZapriFlexValueReading<platform::Transform3D> readTransform3D(const platform::Value*);
    static ZapriFlexValueReading<platform::FillMode> readFillMode(const platform::Value*);
    static ZapriFlexValueReading<platform::TimingFunction> readTimingFunction(const platform::Value*);
    // One animation value of the type code's kind; a code that is none of
    // the six is a problem of its own, whatever the value.
    static ZapriFlexValueReading<platform::AnimationValue> readAnimationValue(std::string_view typeCode, const platform::Value*);
    static bool isAnimationValueType(std::string_view typeCode);

    // A value's kind in a message: "a number", "an array", "null", ...
    static std::string describeKind(const platform::Value&);
};

} // namespace zapri
