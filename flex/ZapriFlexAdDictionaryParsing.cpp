#include "flex/ZapriFlexAdDictionaryParsing.h"

#include "platform/base/Array.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace zapri {

using platform::AffineTransform;
using platform::AnimationValue;
using platform::Array;
using platform::Color;
using platform::FillMode;
using platform::Number;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::String;
using platform::TimingFunction;
using platform::Transform3D;
using platform::Value;

namespace {

// The float of a number or a string; nothing for other values.
std::optional<float> readFloat(const Value* value)
{
    if (auto* number = platform::dynamicDowncast<Number>(value))
        return static_cast<float>(number->doubleValue());
    if (auto* string = platform::dynamicDowncast<String>(value))
        return static_cast<float>(platform::leadingDecimalNumberValue(string->utf8()));
    return std::nullopt;
}

// The first N elements of an array as floats, or nothing when the value is
// not an array, is shorter, or holds something else than a number or a
// string among them. Markup geometry has float precision: each element
// goes through a float even though the platform types hold doubles, so a
// value such as 0.1 is the same here as on the devices the markup was
// written for.
template<size_t N> std::optional<std::array<double, N>> readFloats(const Value* value)
{
    auto* array = platform::dynamicDowncast<Array>(value);
    if (!array || array->count() < N)
        return std::nullopt;
    std::array<double, N> result;
    for (size_t i = 0; i < N; ++i) {
        auto element = readFloat(&array->objectAtIndex(i));
        if (!element)
            return std::nullopt;
        result[i] = *element;
    }
    return result;
}

bool isString(const Value* value, std::string_view text)
{
    auto* string = platform::dynamicDowncast<String>(value);
    return string && *string == text;
}

// The provider's value as a T; a value of another kind, or none, reads as
// all zeros.
template<typename T> T unboxed(const std::optional<AnimationValue>& value, T zero)
{
    if (value) {
        if (auto* result = std::get_if<T>(&*value))
            return *result;
    }
    return zero;
}

std::optional<AnimationValue> defaultAnimationValue(std::string_view typeCode, double number)
{
    if (typeCode == "F")
        return AnimationValue { number };
    if (typeCode == "R")
        return AnimationValue { Rect {} };
    if (typeCode == "P")
        return AnimationValue { Point {} };
    if (typeCode == "S")
        return AnimationValue { Size {} };
    if (typeCode == "AT")
        return AnimationValue { AffineTransform::identity() };
    if (typeCode == "T3")
        return AnimationValue { Transform3D::identity() };
    return std::nullopt;
}

} // namespace

bool ZapriFlexAdDictionaryParsing::boolWithValue(const Value* value, bool defaultValue)
{
    if (auto* number = platform::dynamicDowncast<Number>(value))
        return number->boolValue();
    if (auto* string = platform::dynamicDowncast<String>(value))
        return platform::leadingBooleanValue(string->utf8());
    return defaultValue;
}

int ZapriFlexAdDictionaryParsing::integerWithValue(const Value* value, int defaultValue)
{
    if (auto* number = platform::dynamicDowncast<Number>(value))
        return number->intValue();
    if (auto* string = platform::dynamicDowncast<String>(value)) {
        int64_t integer = platform::leadingIntegerValue(string->utf8());
        return static_cast<int>(std::clamp<int64_t>(integer, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return defaultValue;
}

float ZapriFlexAdDictionaryParsing::floatWithValue(const Value* value, float defaultValue)
{
    return readFloat(value).value_or(defaultValue);
}

std::optional<Color> ZapriFlexAdDictionaryParsing::colorWithValue(const Value* value, std::optional<Color> defaultValue)
{
    auto c = readFloats<4>(value);
    if (!c)
        return defaultValue;
    return Color::fromRGBA((*c)[0], (*c)[1], (*c)[2], (*c)[3]);
}

Point ZapriFlexAdDictionaryParsing::pointWithValue(const Value* value, Point defaultValue)
{
    auto e = readFloats<2>(value);
    return e ? Point { (*e)[0], (*e)[1] } : defaultValue;
}

Size ZapriFlexAdDictionaryParsing::sizeWithValue(const Value* value, Size defaultValue)
{
    auto e = readFloats<2>(value);
    return e ? Size { (*e)[0], (*e)[1] } : defaultValue;
}

Rect ZapriFlexAdDictionaryParsing::rectWithValue(const Value* value, Rect defaultValue)
{
    auto e = readFloats<4>(value);
    return e ? Rect { (*e)[0], (*e)[1], (*e)[2], (*e)[3] } : defaultValue;
}

AffineTransform ZapriFlexAdDictionaryParsing::affineTransformWithValue(const Value* value, AffineTransform defaultValue)
{
    auto e = readFloats<6>(value);
    return e ? AffineTransform { (*e)[0], (*e)[1], (*e)[2], (*e)[3], (*e)[4], (*e)[5] } : defaultValue;
}

Transform3D ZapriFlexAdDictionaryParsing::transform3DWithValue(const Value* value, Transform3D defaultValue)
{
    auto e = readFloats<16>(value);
    return e ? Transform3D::fromElements(*e) : defaultValue;
}

FillMode ZapriFlexAdDictionaryParsing::fillModeWithValue(const Value* value, FillMode defaultValue)
{
    if (isString(value, "r"))
        return FillMode::Removed;
    if (isString(value, "f"))
        return FillMode::Forwards;
    if (isString(value, "b"))
        return FillMode::Backwards;
    if (isString(value, "fb"))
        return FillMode::Both;
    return defaultValue;
}

TimingFunction ZapriFlexAdDictionaryParsing::timingFunctionWithValue(const Value* value, std::string_view defaultName)
{
    if (isString(value, "l"))
        return TimingFunction::linear();
    if (isString(value, "i"))
        return TimingFunction::easeIn();
    if (isString(value, "o"))
        return TimingFunction::easeOut();
    if (isString(value, "io"))
        return TimingFunction::easeInEaseOut();
    return TimingFunction::named(defaultName);
}

std::optional<AnimationValue> ZapriFlexAdDictionaryParsing::valueOfTypeWithValue(std::string_view typeCode, const Value* value, DefaultValueProvider provider)
{
    auto defaultValue = provider(typeCode);
    if (typeCode == "F") {
        // Read as a float, as the number default is.
        float number = static_cast<float>(unboxed<double>(defaultValue, 0));
        return AnimationValue { static_cast<double>(floatWithValue(value, number)) };
    }
    if (typeCode == "R")
        return AnimationValue { rectWithValue(value, unboxed<Rect>(defaultValue, {})) };
    if (typeCode == "P")
        return AnimationValue { pointWithValue(value, unboxed<Point>(defaultValue, {})) };
    if (typeCode == "S")
        return AnimationValue { sizeWithValue(value, unboxed<Size>(defaultValue, {})) };
    if (typeCode == "AT")
        return AnimationValue { affineTransformWithValue(value, unboxed<AffineTransform>(defaultValue, { 0, 0, 0, 0, 0, 0 })) };
    if (typeCode == "T3")
        return AnimationValue { transform3DWithValue(value, unboxed<Transform3D>(defaultValue, Transform3D::fromElements({}))) };
    return std::nullopt;
}

std::optional<AnimationValue> ZapriFlexAdDictionaryParsing::defaultAnimationFromValueWithValueType(std::string_view typeCode)
{
    return defaultAnimationValue(typeCode, 0.0);
}

std::optional<AnimationValue> ZapriFlexAdDictionaryParsing::defaultAnimationToValueWithValueType(std::string_view typeCode)
{
    return defaultAnimationValue(typeCode, 1.0);
}

} // namespace zapri
