/*
 * Turns loosely typed markup values (numbers, strings, arrays) into booleans, integers, floats,
 * colours, geometry, transforms, fill modes, timing functions and animation values. Each read
 * function returns a reading with an optional value and a problem text. The reading is empty when
 * the value is absent, has only a problem when the value is unusable, and has both when the value
 * was read loosely. The WithValue functions drop the problem and fall back to the caller's
 * default; warning callers use the read functions directly, so both paths give the same value.
 * Animation values are chosen by the type codes F, R, P, S, AT and T3.
 */
#include "flex/ZapriFlexAdDictionaryParsing.h"

#include "platform/base/Array.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"

#include <algorithm>
#include <array>
#include <cctype>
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

// A reading holds an optional value and a problem text. readFloats below builds one from both
// parts.
template<typename T> using Reading = ZapriFlexValueReading<T>;

// Integer suits readInteger; Decimal also accepts a leading point, as in ".5".
enum class NumberForm {
    Integer, // digits
    Decimal, // digits, or a point and digits
};

// Whether loose reading finds a number at the start of the text (after
// white space and a sign): "12px" has one, "abc" and "" have none.
bool hasLeadingNumber(std::string_view text, NumberForm form)
{
    text = platform::droppingLeadingWhitespaceAndNewlines(text);
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
        return true;
    return form == NumberForm::Decimal && text.size() > 1 && text[0] == '.' && std::isdigit(static_cast<unsigned char>(text[1]));
}

// Whether the text starts as a yes or no would: a letter of yes, true, no or
// false, or a number.
bool looksBoolean(std::string_view text)
{
    // Same role for readBool: "maybe" gets a warning, while "yes", "N" or "0" do not.
    text = platform::droppingLeadingWhitespaceAndNewlines(text);
    return !text.empty() && (std::string_view("YyTtNnFf+-").find(text[0]) != std::string_view::npos || std::isdigit(static_cast<unsigned char>(text[0])));
}

std::string readAsZero(const String& string)
{
    return platform::quoted(string.utf8()) + " has no leading number, read as 0";
}

std::string notA(const Value& value, std::string_view wanted)
{
    return ZapriFlexAdDictionaryParsing::describeKind(value) + ", not " + std::string(wanted);
}

// The first N elements of an array as floats, or nothing when the value is
// not an array, is shorter, or holds something else than a number or a
// string among them. Markup geometry has float precision: each element
// goes through a float even though the platform types hold doubles, so a
// value such as 0.1 is the same here as on the devices the markup was
// written for.
template<size_t N> Reading<std::array<double, N>> readFloats(const Value* value, std::string_view wanted)
{
    if (!value)
        return {};
    auto* array = platform::dynamicDowncast<Array>(value);
    if (!array)
        return { std::nullopt, notA(*value, wanted) };
    if (array->count() < N)
        return { std::nullopt, "an array of " + std::to_string(array->count()) + ", not " + std::string(wanted) };
    Reading<std::array<double, N>> result { std::array<double, N> {}, {} };
    for (size_t i = 0; i < N; ++i) {
        // The element pointer is never null, so a missing value here always comes with a problem
        // text.
        auto element = ZapriFlexAdDictionaryParsing::readFloat(&array->objectAtIndex(i));
        if (!element.value)
            return { std::nullopt, "element " + std::to_string(i) + " is " + element.problem };
        if (!element.problem.empty() && result.problem.empty())
            result.problem = "element " + std::to_string(i) + ": " + element.problem;
        (*result.value)[i] = *element.value;
    }
    return result;
}

// A reading of one kind made into another by a conversion of the value.
template<typename T, typename U, typename Convert> Reading<T> converted(Reading<U>&& reading, Convert convert)
{
    if (!reading.value)
        return { std::nullopt, std::move(reading.problem) };
    return { convert(*reading.value), std::move(reading.problem) };
}

bool isString(const Value* value, std::string_view text)
{
    // Matches only a string with exactly this text.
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

// The number is used only for "F"; the other codes default to zero geometry or identity. A code
// not listed here gives nothing, which also makes it unknown to isAnimationValueType.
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

// Booleans are numbers here, told apart by isBoolean. The words feed the warning texts.
std::string ZapriFlexAdDictionaryParsing::describeKind(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Number:
        return static_cast<const Number&>(value).isBoolean() ? "a boolean" : "a number";
    case Value::Kind::String:
        return "a string";
    case Value::Kind::Array:
        return "an array";
    case Value::Kind::Dictionary:
        return "a dictionary";
    case Value::Kind::Data:
        return "bytes";
    case Value::Kind::Date:
        return "a date";
    }
    // Reached only for a kind outside the cases above.
    return "a value";
}

// Numbers read through boolValue. Strings are read by leadingBooleanValue, with a warning when
// their first non-space character looks like neither yes nor no. Any other kind gives no value.
Reading<bool> ZapriFlexAdDictionaryParsing::readBool(const Value* value)
{
    if (!value)
        return {};
    if (auto* number = platform::dynamicDowncast<Number>(value))
        return { number->boolValue(), {} };
    if (auto* string = platform::dynamicDowncast<String>(value)) {
        bool result = platform::leadingBooleanValue(string->utf8());
        if (!looksBoolean(string->utf8()))
            return { result, platform::quoted(string->utf8()) + " is neither yes nor no, read as " + (result ? "true" : "false") };
        return { result, {} };
    }
    return { std::nullopt, notA(*value, "a boolean") };
}

// Numbers convert through intValue. Strings are read as 64-bit and then clamped to the int range,
// so "99999999999" reads as the largest int instead of wrapping.
Reading<int> ZapriFlexAdDictionaryParsing::readInteger(const Value* value)
{
    if (!value)
        return {};
    if (auto* number = platform::dynamicDowncast<Number>(value))
        return { number->intValue(), {} };
    if (auto* string = platform::dynamicDowncast<String>(value)) {
        int64_t integer = platform::leadingIntegerValue(string->utf8());
        int result = static_cast<int>(std::clamp<int64_t>(integer, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        return { result, hasLeadingNumber(string->utf8(), NumberForm::Integer) ? std::string() : readAsZero(*string) };
    }
    return { std::nullopt, notA(*value, "a number") };
}

Reading<float> ZapriFlexAdDictionaryParsing::readFloat(const Value* value)
{
    if (!value)
        return {};
    // Numbers are narrowed to float as well: 0.1 becomes 0.1f, which is about 0.100000001 when
    // read back as a double.
    if (auto* number = platform::dynamicDowncast<Number>(value))
        return { static_cast<float>(number->doubleValue()), {} };
    if (auto* string = platform::dynamicDowncast<String>(value)) {
        float result = static_cast<float>(platform::leadingDecimalNumberValue(string->utf8()));
        return { result, hasLeadingNumber(string->utf8(), NumberForm::Decimal) ? std::string() : readAsZero(*string) };
    }
    return { std::nullopt, notA(*value, "a number") };
}

Reading<Color> ZapriFlexAdDictionaryParsing::readColor(const Value* value)
{
    // The array order is red, green, blue, alpha, and all four are required.
    return converted<Color>(readFloats<4>(value, "four numbers [red, green, blue, alpha]"), [](auto& c) { return Color::fromRGBA(c[0], c[1], c[2], c[3]); });
}

Reading<Point> ZapriFlexAdDictionaryParsing::readPoint(const Value* value)
{
    return converted<Point>(readFloats<2>(value, "a point [x, y]"), [](auto& e) { return Point { e[0], e[1] }; });
}

Reading<Size> ZapriFlexAdDictionaryParsing::readSize(const Value* value)
{
    return converted<Size>(readFloats<2>(value, "a size [width, height]"), [](auto& e) { return Size { e[0], e[1] }; });
}

Reading<Rect> ZapriFlexAdDictionaryParsing::readRect(const Value* value)
{
    return converted<Rect>(readFloats<4>(value, "a rect [x, y, width, height]"), [](auto& e) { return Rect { e[0], e[1], e[2], e[3] }; });
}

Reading<AffineTransform> ZapriFlexAdDictionaryParsing::readAffineTransform(const Value* value)
{
    return converted<AffineTransform>(readFloats<6>(value, "an affine transform of 6 numbers"), [](auto& e) { return AffineTransform { e[0], e[1], e[2], e[3], e[4], e[5] }; });
}

Reading<Transform3D> ZapriFlexAdDictionaryParsing::readTransform3D(const Value* value)
{
    // Sixteen numbers are required, passed in array order to fromElements.
    return converted<Transform3D>(readFloats<16>(value, "a 3D transform of 16 numbers"), [](auto& e) { return Transform3D::fromElements(e); });
}

// Codes are case-exact. An unknown string gives no value, with a problem listing the codes, so
// fillModeWithValue falls back to its default.
Reading<FillMode> ZapriFlexAdDictionaryParsing::readFillMode(const Value* value)
{
    if (!value)
        return {};
    if (isString(value, "r"))
        return { FillMode::Removed, {} };
    if (isString(value, "f"))
        return { FillMode::Forwards, {} };
    if (isString(value, "b"))
        return { FillMode::Backwards, {} };
    if (isString(value, "fb"))
        return { FillMode::Both, {} };
    if (auto* string = platform::dynamicDowncast<String>(value))
        return { std::nullopt, "unknown fill mode " + platform::quoted(string->utf8()) + " (r, f, b or fb)" };
    return { std::nullopt, notA(*value, "a fill-mode code") };
}

// Codes l, i, o and io. An unknown string gives no value, and callers then fall back to a named
// default.
Reading<TimingFunction> ZapriFlexAdDictionaryParsing::readTimingFunction(const Value* value)
{
    if (!value)
        return {};
    if (isString(value, "l"))
        return { TimingFunction::linear(), {} };
    if (isString(value, "i"))
        return { TimingFunction::easeIn(), {} };
    if (isString(value, "o"))
        return { TimingFunction::easeOut(), {} };
    if (isString(value, "io"))
        return { TimingFunction::easeInEaseOut(), {} };
    if (auto* string = platform::dynamicDowncast<String>(value))
        return { std::nullopt, "unknown timing function " + platform::quoted(string->utf8()) + " (l, i, o or io)" };
    return { std::nullopt, notA(*value, "a timing-function code") };
}

// Known codes are exactly those with a default value.
bool ZapriFlexAdDictionaryParsing::isAnimationValueType(std::string_view typeCode)
{
    return defaultAnimationValue(typeCode, 0).has_value();
}

// "F" goes through readFloat, so the double it holds is float-rounded. With a null value this
// yields only the unknown-type message, which callers use as their warning text.
Reading<AnimationValue> ZapriFlexAdDictionaryParsing::readAnimationValue(std::string_view typeCode, const Value* value)
{
    auto box = [](auto& kind) { return AnimationValue { kind }; };
    if (typeCode == "F")
        return converted<AnimationValue>(readFloat(value), [](float number) { return AnimationValue { static_cast<double>(number) }; });
    if (typeCode == "R")
        return converted<AnimationValue>(readRect(value), box);
    if (typeCode == "P")
        return converted<AnimationValue>(readPoint(value), box);
    if (typeCode == "S")
        return converted<AnimationValue>(readSize(value), box);
    if (typeCode == "AT")
        return converted<AnimationValue>(readAffineTransform(value), box);
    if (typeCode == "T3")
        return converted<AnimationValue>(readTransform3D(value), box);
    return { std::nullopt, "unknown value type " + platform::quoted(typeCode) + " (F, R, P, S, AT or T3)" };
}

// The WithValue functions give the default both for an absent value and for one with no reading. A
// loose reading such as "12px" still wins over the default.
bool ZapriFlexAdDictionaryParsing::boolWithValue(const Value* value, bool defaultValue)
{
    return readBool(value).valueOr(defaultValue);
}

int ZapriFlexAdDictionaryParsing::integerWithValue(const Value* value, int defaultValue)
{
    return readInteger(value).valueOr(defaultValue);
}

float ZapriFlexAdDictionaryParsing::floatWithValue(const Value* value, float defaultValue)
{
    return readFloat(value).valueOr(defaultValue);
}

std::optional<Color> ZapriFlexAdDictionaryParsing::colorWithValue(const Value* value, std::optional<Color> defaultValue)
{
    auto reading = readColor(value);
    // Unlike the others, the default stays optional, so a missing colour can remain empty.
    return reading.value ? reading.value : defaultValue;
}

Point ZapriFlexAdDictionaryParsing::pointWithValue(const Value* value, Point defaultValue)
{
    return readPoint(value).valueOr(defaultValue);
}

Size ZapriFlexAdDictionaryParsing::sizeWithValue(const Value* value, Size defaultValue)
{
    return readSize(value).valueOr(defaultValue);
}

Rect ZapriFlexAdDictionaryParsing::rectWithValue(const Value* value, Rect defaultValue)
{
    return readRect(value).valueOr(defaultValue);
}

AffineTransform ZapriFlexAdDictionaryParsing::affineTransformWithValue(const Value* value, AffineTransform defaultValue)
{
    return readAffineTransform(value).valueOr(defaultValue);
}

Transform3D ZapriFlexAdDictionaryParsing::transform3DWithValue(const Value* value, Transform3D defaultValue)
{
    return readTransform3D(value).valueOr(defaultValue);
}

FillMode ZapriFlexAdDictionaryParsing::fillModeWithValue(const Value* value, FillMode defaultValue)
{
    return readFillMode(value).valueOr(defaultValue);
}

TimingFunction ZapriFlexAdDictionaryParsing::timingFunctionWithValue(const Value* value, std::string_view defaultName)
{
    auto reading = readTimingFunction(value);
    // An unreadable code gives the timing function named by the caller.
    return reading.value ? *reading.value : TimingFunction::named(defaultName);
}

// The provider is asked first. An unreadable value takes the provider's default, and a default of
// the wrong kind becomes zeros, for example an all-zero affine transform for "AT". An unknown code
// returns nothing, which callers treat as no value.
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
    // The from-defaults and to-defaults differ only for "F" (0 and 1). The other codes get the
    // same zero or identity for both.
    return defaultAnimationValue(typeCode, 0.0);
}

std::optional<AnimationValue> ZapriFlexAdDictionaryParsing::defaultAnimationToValueWithValueType(std::string_view typeCode)
{
    return defaultAnimationValue(typeCode, 1.0);
}

} // namespace zapri
