/*
 * Table-driven tests pin down how the dictionary-parsing helpers turn decoded JSON values into
 * numbers, booleans, geometry, colours, transforms, fill modes, timing functions and animation
 * values. Each case's JSON text goes through `decoded`, and the resulting value, or null for the
 * absent marker, is handed to one helper along with a default. The expectation shows when the
 * helper reads the value and when it gives back the default. Strings are read by their leading
 * number. Arrays need enough usable elements or the whole result falls back, and codes must match
 * exactly. The last tests check that the animation-value provider is asked on every call, and that
 * each read function pairs its value with a problem text.
 */
#include "flex/ZapriFlexAdDictionaryParsing.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "json/CJSONDeserializer.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::AffineTransform;
using platform::AnimationValue;
using platform::Array;
using platform::Color;
using platform::Data;
using platform::FillMode;
using platform::Point;
using platform::Rect;
using platform::RefPtr;
using platform::Size;
using platform::TimingFunction;
using platform::Transform3D;
using platform::Value;
using zapri::ZapriFlexAdDictionaryParsing;

using Parsing = ZapriFlexAdDictionaryParsing;

namespace {

// Marks a case whose key is missing from its dictionary.
constexpr std::string_view absent = "<absent>";

// The value of one JSON text, as the reply decoder makes it; null for
// absent. The element keeps the decoded document alive.
RefPtr<Value> decoded(std::string_view json)
{
    // The absent marker yields null, so the helper sees the same input it would get for a key
    // missing from its dictionary.
    if (json == absent)
        return nullptr;
    // Bracketing makes every case, scalar or not, decode as a one-element array whose element is
    // the value under test; "2.5" becomes "[2.5]".
    std::string document = "[" + std::string(json) + "]";
    auto value = zapri::json::CJSONDeserializer::deserializer().deserialize(Data::create(document));
    auto* array = platform::dynamicDowncast<Array>(value.get());
    // A text that does not decode to exactly one element fails the case here, and the null
    // returned below makes the helper treat it as absent.
    EXPECT_TRUE(array && array->count() == 1) << json;
    if (!array || array->count() != 1)
        return nullptr;
    return &array->objectAtIndex(0);
}

} // namespace

// Null, arrays, dictionaries and absent values give the fallback; booleans read as 1 and 0. A
// string is read by its leading number: "  \t\n-3.5e2x" skips the whitespace, reads -3.5e2 = -350
// and stops at the x. "1,5" stops at the comma, giving 1, and "2e" keeps 2 because the exponent
// has no digits.
TEST(ZapriFlexAdDictionaryParsing, ReadsFloats)
{
    struct Case {
        std::string_view json;
        float expected;
    };
    // The fallback differs from every value a case reads, so a case that wrongly falls back shows
    // up as a mismatch.
    constexpr float fallback = 7.5f;
    Case cases[] = {
        { "2.5", 2.5f },
        { "-0.1", -0.1f },
        { "true", 1 },
        { "false", 0 },
        { "\"2.5\"", 2.5f },
        // A string never gives the default: no leading number reads as 0.
        { "\"abc\"", 0 },
        { "\"\"", 0 },
        { "\"12px\"", 12 },
        { "\"  \\t\\n-3.5e2x\"", -350 },
        { "\"\\u00a0 7\"", 7 },
        { "\"+.5\"", 0.5f },
        { "\"5.\"", 5 },
        { "\"1,5\"", 1 },
        { "\"2e\"", 2 },
        { "\"2e-1\"", 0.2f },
        { "\"- 4\"", 0 },
        { "\".e3\"", 0 },
        { "null", fallback },
        { "[1]", fallback },
        { "{\"a\": 1}", fallback },
        { absent, fallback },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::floatWithValue(value.get(), fallback), c.expected) << c.json;
    }
}

// Numbers are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. Values out of range are
// clamped to INT_MAX or INT_MIN, whether they come from 1e20 or from a long digit string. Strings
// are read as whole numbers only: "3.9" stops at the dot, giving 3, and "1e3" stops at the e,
// giving 1, unlike the float reader.
TEST(ZapriFlexAdDictionaryParsing, ReadsIntegers)
{
    struct Case {
        std::string_view json;
        int expected;
    };
    constexpr int fallback = 42;
    Case cases[] = {
        { "2.9", 2 },
        { "-2.9", -2 },
        { "1e20", INT_MAX },
        { "-1e20", INT_MIN },
        { "true", 1 },
        { "\"3\"", 3 },
        { "\"3.9\"", 3 },
        { "\" -12abc\"", -12 },
        { "\"+8\"", 8 },
        { "\"1e3\"", 1 },
        { "\"abc\"", 0 },
        { "\"\"", 0 },
        { "\"99999999999\"", INT_MAX },
        { "\"-99999999999999999999999\"", INT_MIN },
        { "null", fallback },
        { "[3]", fallback },
        { "{}", fallback },
        { absent, fallback },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::integerWithValue(value.get(), fallback), c.expected) << c.json;
    }
}

// A string whose first letter is y or t, in either case, is true. Otherwise its leading integer,
// after spaces and a sign, decides: " +007" is true and "000" is false. Any other string, such as
// "on" or "abc", is false. Numbers are true when nonzero, so 0.5 counts as true.
TEST(ZapriFlexAdDictionaryParsing, ReadsBooleans)
{
    struct Case {
        std::string_view json;
        bool expected;
    };
    Case cases[] = {
        { "\"yes\"", true },
        { "\"true\"", true },
        { "\"1\"", true },
        { "\"Y\"", true },
        { "\"T\"", true },
        { "\" +007\"", true },
        { "\"-5\"", true },
        { "\"9lives\"", true },
        { "\"no\"", false },
        { "\"false\"", false },
        { "\"0\"", false },
        { "\"000\"", false },
        { "\"\"", false },
        { "\"abc\"", false },
        { "\"on\"", false },
        { "0", false },
        { "0.5", true },
        { "2", true },
        { "false", false },
        { "true", true },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        // Every case is read, so the default never shows: try both.
        EXPECT_EQ(Parsing::boolWithValue(value.get(), true), c.expected) << c.json;
        EXPECT_EQ(Parsing::boolWithValue(value.get(), false), c.expected) << c.json;
    }
    // Values that cannot be read give back whichever default is passed, so each is tried with both
    // defaults.
    for (auto json : { absent, std::string_view("null"), std::string_view("[1]"), std::string_view("{}") }) {
        auto value = decoded(json);
        EXPECT_TRUE(Parsing::boolWithValue(value.get(), true)) << json;
        EXPECT_FALSE(Parsing::boolWithValue(value.get(), false)) << json;
    }
}

// A rect needs its first four elements each readable as a number. Having fewer, or a null, array
// or dictionary among those four, gives the whole fallback rather than a partly filled rect.
// Elements past the fourth are ignored, even a null. The value itself must be an array, so a
// comma-separated string falls back.
TEST(ZapriFlexAdDictionaryParsing, ReadsRectsAllOrNothing)
{
    struct Case {
        std::string_view json;
        Rect expected;
    };
    const Rect fallback { 1, 2, 3, 4 };
    Case cases[] = {
        { "[10, 20, 30, 40]", { 10, 20, 30, 40 } },
        { "[10, 20, 30]", fallback },
        { "[10, 20, 30, 40, 50]", { 10, 20, 30, 40 } },
        { "[10, 20, 30, 40, null]", { 10, 20, 30, 40 } },
        { "[\"10\", \"20\", \"30\", \"40\"]", { 10, 20, 30, 40 } },
        { "[10, null, 30, 40]", fallback },
        { "[10, 20, 30, [40]]", fallback },
        { "[10, 20, 30, {}]", fallback },
        // A string element is read by its leading number, so it is never
        // a failure.
        { "[10, 20, 30, \"wide\"]", { 10, 20, 30, 0 } },
        { "[10, true, 30, 40]", { 10, 1, 30, 40 } },
        { "[-0.5, 2.25, 1e2, 0]", { -0.5, 2.25, 100, 0 } },
        { "\"10,20,30,40\"", fallback },
        { "[]", fallback },
        { "10", fallback },
        { "null", fallback },
        { "{\"x\": 10}", fallback },
        { absent, fallback },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::rectWithValue(value.get(), fallback), c.expected) << c.json;
    }
}

// Elements are read through the float reader and then widened, so the Point holds 0.1f as a double
// rather than the double 0.1; comparing with 0.1 would fail.
TEST(ZapriFlexAdDictionaryParsing, ReadsElementsWithFloatPrecision)
{
    auto value = decoded("[0.1, \"0.2\"]");
    Point point = Parsing::pointWithValue(value.get(), {});
    EXPECT_EQ(point.x, static_cast<double>(0.1f));
    EXPECT_EQ(point.y, static_cast<double>(0.2f));
}

// Point and Size take the first two elements and the affine transform takes the first six. So "[1,
// 2, 3, 4, 5]" is enough for a point but too short for the transform. A null among the elements a
// reader needs gives that reader's default, as the leading null shows for all three readers, while
// a null past them goes unseen.
TEST(ZapriFlexAdDictionaryParsing, ReadsPointsSizesAndAffineTransforms)
{
    const Point pointDefault { -1, -2 };
    const Size sizeDefault { 5, 6 };
    const AffineTransform affineDefault = AffineTransform::scale(2, 3);
    struct Case {
        std::string_view json;
        Point point;
        Size size;
        AffineTransform affine;
    };
    Case cases[] = {
        { "[1, 2]", { 1, 2 }, { 1, 2 }, affineDefault },
        { "[1, 2, 3]", { 1, 2 }, { 1, 2 }, affineDefault },
        { "[1]", pointDefault, sizeDefault, affineDefault },
        { "[1, 2, 3, 4, 5]", { 1, 2 }, { 1, 2 }, affineDefault },
        { "[1, 2, 3, 4, 5, 6]", { 1, 2 }, { 1, 2 }, { 1, 2, 3, 4, 5, 6 } },
        { "[1, 2, 3, 4, 5, 6, 7]", { 1, 2 }, { 1, 2 }, { 1, 2, 3, 4, 5, 6 } },
        { "[1, 2, 3, 4, 5, null]", { 1, 2 }, { 1, 2 }, affineDefault },
        { "[null, 2, 3, 4, 5, 6]", pointDefault, sizeDefault, affineDefault },
        { "\"1 2\"", pointDefault, sizeDefault, affineDefault },
        { absent, pointDefault, sizeDefault, affineDefault },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::pointWithValue(value.get(), pointDefault), c.point) << c.json;
        EXPECT_EQ(Parsing::sizeWithValue(value.get(), sizeDefault), c.size) << c.json;
        EXPECT_EQ(Parsing::affineTransformWithValue(value.get(), affineDefault), c.affine) << c.json;
    }
}

// A colour needs four readable elements, red, green, blue and alpha, and the numbers are kept as
// given. Anything less gives the default, which may be std::nullopt.
TEST(ZapriFlexAdDictionaryParsing, ReadsColours)
{
    const Color blue = Color::fromRGBA(0, 0, 1, 1);
    struct Case {
        std::string_view json;
        std::optional<Color> expected;
        // The result when std::nullopt is passed as the default: nullopt wherever the value cannot
        // be read.
        std::optional<Color> withoutDefault;
    };
    Case cases[] = {
        // The alpha is required.
        { "[1, 0, 0]", blue, std::nullopt },
        { "[1, 0, 0, 1]", Color::fromRGBA(1, 0, 0, 1), Color::fromRGBA(1, 0, 0, 1) },
        // Fractions of full intensity: 255 is kept as it is, not scaled.
        { "[255, 0, 0, 1]", Color::fromRGBA(255, 0, 0, 1), Color::fromRGBA(255, 0, 0, 1) },
        { "[0.5, \"0.25\", 0, 0.5, 9]", Color::fromRGBA(0.5, 0.25, 0, 0.5), Color::fromRGBA(0.5, 0.25, 0, 0.5) },
        { "[1, 0, 0, null]", blue, std::nullopt },
        { "\"#ff0000\"", blue, std::nullopt },
        { "null", blue, std::nullopt },
        { absent, blue, std::nullopt },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::colorWithValue(value.get(), blue), c.expected) << c.json;
        EXPECT_EQ(Parsing::colorWithValue(value.get(), std::nullopt), c.withoutDefault) << c.json;
    }
}

// Sixteen elements fill the matrix row by row. Elements 1 to 4 become m11 to m14, so m21 is 5, m34
// is 12 and m41 is 13. Elements after the sixteenth are ignored, while fewer than sixteen, or a
// null among them, gives the fallback.
TEST(ZapriFlexAdDictionaryParsing, Reads3DTransformsRowByRow)
{
    const Transform3D fallback = Transform3D::translation(1, 2, 3);
    auto fifteen = decoded("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]");
    EXPECT_EQ(Parsing::transform3DWithValue(fifteen.get(), fallback), fallback);

    auto sixteen = decoded("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]");
    Transform3D transform = Parsing::transform3DWithValue(sixteen.get(), fallback);
    EXPECT_EQ(transform.m11, 1);
    EXPECT_EQ(transform.m14, 4);
    EXPECT_EQ(transform.m21, 5);
    EXPECT_EQ(transform.m34, 12);
    EXPECT_EQ(transform.m41, 13);
    EXPECT_EQ(transform.m44, 16);
    EXPECT_EQ(transform.elements(), (std::array<double, 16> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }));

    auto withNull = decoded("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, null]");
    EXPECT_EQ(Parsing::transform3DWithValue(withNull.get(), fallback), fallback);
}

// Only the exact lowercase strings "r", "f", "b" and "fb" are codes. Capitals, padding, the full
// word or a value that is not a string all give the default.
TEST(ZapriFlexAdDictionaryParsing, ReadsFillModeCodesExactly)
{
    struct Case {
        std::string_view json;
        FillMode expected;
    };
    constexpr FillMode fallback = FillMode::Backwards;
    Case cases[] = {
        { "\"r\"", FillMode::Removed },
        { "\"f\"", FillMode::Forwards },
        { "\"b\"", fallback },
        { "\"fb\"", FillMode::Both },
        { "\"F\"", fallback },
        { "\"FB\"", fallback },
        { "\"x\"", fallback },
        { "\" f\"", fallback },
        { "\"forwards\"", fallback },
        { "\"\"", fallback },
        { "1", fallback },
        { "[\"f\"]", fallback },
        { absent, fallback },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::fillModeWithValue(value.get(), fallback), c.expected) << c.json;
    }
    // The table's default is Backwards, the same value "b" reads as, so here "b" is read against a
    // Removed default to show it is really decoded.
    auto backwards = decoded("\"b\"");
    EXPECT_EQ(Parsing::fillModeWithValue(backwards.get(), FillMode::Removed), FillMode::Backwards);
}

TEST(ZapriFlexAdDictionaryParsing, ReadsTimingFunctionCodesExactly)
{
    struct Case {
        std::string_view json;
        TimingFunction expected;
    };
    // Only "l", "i", "o" and "io" are codes, matched exactly. Every other case gives the default,
    // which is named by the string "easeOut" and comes back as TimingFunction::easeOut().
    Case cases[] = {
        { "\"l\"", TimingFunction::linear() },
        { "\"i\"", TimingFunction::easeIn() },
        { "\"o\"", TimingFunction::easeOut() },
        { "\"io\"", TimingFunction::easeInEaseOut() },
        { "\"IO\"", TimingFunction::easeOut() },
        { "\"L\"", TimingFunction::easeOut() },
        { "\"oi\"", TimingFunction::easeOut() },
        { "\"linear\"", TimingFunction::easeOut() },
        { "0", TimingFunction::easeOut() },
        { "null", TimingFunction::easeOut() },
        { absent, TimingFunction::easeOut() },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::timingFunctionWithValue(value.get(), "easeOut"), c.expected) << c.json;
    }
    // The default's name is looked up, so "easeIn" with a null value gives the ease-in curve.
    EXPECT_EQ(Parsing::timingFunctionWithValue(nullptr, "easeIn"), TimingFunction::easeIn());
}

// Only the exact codes F, R, P, S, AT and T3 have defaults. F runs from 0 to 1, and each other
// type runs from its zero or identity value to the same value. A lowercase code, an empty code or
// a trailing space gives nullopt.
TEST(ZapriFlexAdDictionaryParsing, GivesDefaultAnimationValues)
{
    struct Case {
        std::string_view typeCode;
        std::optional<AnimationValue> from;
        std::optional<AnimationValue> to;
    };
    Case cases[] = {
        { "F", 0.0, 1.0 },
        { "R", Rect {}, Rect {} },
        { "P", Point {}, Point {} },
        { "S", Size {}, Size {} },
        { "AT", AffineTransform::identity(), AffineTransform::identity() },
        { "T3", Transform3D::identity(), Transform3D::identity() },
        { "f", std::nullopt, std::nullopt },
        { "t3", std::nullopt, std::nullopt },
        { "A", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { "F ", std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        EXPECT_EQ(Parsing::defaultAnimationFromValueWithValueType(c.typeCode), c.from) << c.typeCode;
        EXPECT_EQ(Parsing::defaultAnimationToValueWithValueType(c.typeCode), c.to) << c.typeCode;
    }
}

// The value is read by the type's reader, and when it cannot be read the provider's default is
// used: "[1]" under F with the to-provider gives 1.0, and "[1, 2, 3]" under R gives an empty Rect.
// A string under F is still read, so "abc" gives 0 and "0.1" keeps float precision. An unknown
// type code gives nullopt whatever the JSON.
TEST(ZapriFlexAdDictionaryParsing, ReadsAnimationValuesOfEachType)
{
    // Taken as function pointers so that either one fits the DefaultValueProvider field.
    auto from = &Parsing::defaultAnimationFromValueWithValueType;
    auto to = &Parsing::defaultAnimationToValueWithValueType;
    struct Case {
        std::string_view typeCode;
        std::string_view json;
        Parsing::DefaultValueProvider provider;
        std::optional<AnimationValue> expected;
    };
    Case cases[] = {
        { "F", absent, to, 1.0 },
        { "F", absent, from, 0.0 },
        { "F", "[1]", to, 1.0 },
        { "F", "0.25", to, 0.25 },
        { "F", "\"0.1\"", from, static_cast<double>(0.1f) },
        { "F", "\"abc\"", to, 0.0 },
        { "f", "0.25", to, std::nullopt },
        { "R", "[1, 2, 3, 4]", from, Rect { 1, 2, 3, 4 } },
        { "R", "[1, 2, 3]", to, Rect {} },
        { "P", "[5, 6]", from, Point { 5, 6 } },
        { "P", "5", from, Point {} },
        { "S", "[7, \"8\"]", to, Size { 7, 8 } },
        { "AT", "[1, 0, 0, 1, 10, 20]", from, AffineTransform::translation(10, 20) },
        { "AT", "[1, 0, 0, 1, 10]", from, AffineTransform::identity() },
        { "T3", "[1, 2, 3, 4]", from, Transform3D::identity() },
        { "T3", "[2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1]", to, Transform3D::scale(2, 2, 2) },
        { "at", "[1, 0, 0, 1, 10, 20]", from, std::nullopt },
        { "X", "1", to, std::nullopt },
        { "", absent, to, std::nullopt },
    };
    for (auto& c : cases) {
        auto value = decoded(c.json);
        EXPECT_EQ(Parsing::valueOfTypeWithValue(c.typeCode, value.get(), c.provider), c.expected) << c.typeCode << " " << c.json;
    }
}

namespace {

// The type codes the provider was asked for, in call order. The list lives at namespace scope, so
// the test that uses it clears it first.
std::vector<std::string> providerCalls;

// Answers every type with Point (3, 4), so a test can tell the provider's value from one read from
// JSON.
std::optional<AnimationValue> recordingProvider(std::string_view typeCode)
{
    providerCalls.emplace_back(typeCode);
    return AnimationValue { Point { 3, 4 } };
}

} // namespace

// The provider is called even when the value is read or the type is unknown, giving four calls and
// four recorded codes.
TEST(ZapriFlexAdDictionaryParsing, AsksTheProviderOnEveryCall)
{
    providerCalls.clear();
    auto array = decoded("[1, 2]");
    EXPECT_EQ(Parsing::valueOfTypeWithValue("P", nullptr, recordingProvider), (AnimationValue { Point { 3, 4 } }));
    EXPECT_EQ(Parsing::valueOfTypeWithValue("P", array.get(), recordingProvider), (AnimationValue { Point { 1, 2 } }));
    // Even for an unknown type the provider is asked first, and the result is still nullopt.
    EXPECT_EQ(Parsing::valueOfTypeWithValue("unknown", array.get(), recordingProvider), std::nullopt);
    // A provider's value of another kind reads as zero.
    EXPECT_EQ(Parsing::valueOfTypeWithValue("S", nullptr, recordingProvider), (AnimationValue { Size {} }));
    EXPECT_EQ(providerCalls, (std::vector<std::string> { "P", "P", "unknown", "S" }));
}

// Each read function returns an optional value and a problem text. The text is empty when the read
// went as expected. When a value was still made, as with "abc" read as 0, the text names the
// oddity; when no value could be made, it names the fault. An absent value gives neither a value
// nor a text.
TEST(ZapriFlexAdDictionaryParsing, ReadersSayWhatWasWrongOrOdd)
{
    struct Case {
        std::string_view json;
        std::function<zapri::ZapriFlexValueReading<double>(const Value*)> reader;
        bool usable;
        std::string problem;
    };
    // Maps every reader's result to an optional double of 1 or nothing and keeps the problem text,
    // so readers of different types fit one table.
    auto asDouble = [](auto reader) {
        return [reader](const Value* value) {
            auto reading = reader(value);
            return zapri::ZapriFlexValueReading<double> { reading.value ? std::optional<double>(1) : std::nullopt, reading.problem };
        };
    };
    auto number = asDouble(&Parsing::readFloat);
    auto integer = asDouble(&Parsing::readInteger);
    auto boolean = asDouble(&Parsing::readBool);
    auto color = asDouble(&Parsing::readColor);
    auto rect = asDouble(&Parsing::readRect);
    auto fillMode = asDouble(&Parsing::readFillMode);
    auto timing = asDouble(&Parsing::readTimingFunction);
    auto size = asDouble([](const Value* value) { return Parsing::readAnimationValue("S", value); });
    // "s" is the lowercase form of the size code, which the type lookup does not accept.
    auto unknownType = asDouble([](const Value* value) { return Parsing::readAnimationValue("s", value); });
    // " .5" is usable as a float, while ".5" gives the integer reader a problem because it stops
    // at the dot. Element positions in the texts count from zero: "element 1" is the "x" and
    // "element 2" is the null. A boolean element, as in "[1, 0, 0, true]", reads without a
    // problem.
    const Case cases[] = {
        { absent, number, false, "" },
        { "2.5", number, true, "" },
        { "\"12px\"", number, true, "" },
        { "\" .5\"", number, true, "" },
        { "\"abc\"", number, true, "\"abc\" has no leading number, read as 0" },
        { "null", number, false, "null, not a number" },
        { "[1]", integer, false, "an array, not a number" },
        { "\".5\"", integer, true, "\".5\" has no leading number, read as 0" },
        { "\"yes\"", boolean, true, "" },
        { "\"0\"", boolean, true, "" },
        { "\"maybe\"", boolean, true, "\"maybe\" is neither yes nor no, read as false" },
        { "{}", boolean, false, "a dictionary, not a boolean" },
        { "[1, 0, 0]", color, false, "an array of 3, not four numbers [red, green, blue, alpha]" },
        { "[1, 0, 0, true]", color, true, "" },
        { "[1, \"x\", 0, 1]", color, true, "element 1: \"x\" has no leading number, read as 0" },
        { "\"1,2,3,4\"", rect, false, "a string, not a rect [x, y, width, height]" },
        { "[1, 2, null, 4]", rect, false, "element 2 is null, not a number" },
        { "\"fb\"", fillMode, true, "" },
        { "\"F\"", fillMode, false, "unknown fill mode \"F\" (r, f, b or fb)" },
        { "1", fillMode, false, "a number, not a fill-mode code" },
        { "\"IO\"", timing, false, "unknown timing function \"IO\" (l, i, o or io)" },
        { "[3, 4]", size, true, "" },
        { "[3, 4]", unknownType, false, "unknown value type \"s\" (F, R, P, S, AT or T3)" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto value = decoded(c.json);
        auto reading = c.reader(value.get());
        EXPECT_EQ(reading.value.has_value(), c.usable);
        EXPECT_EQ(reading.problem, c.problem);
    }
}
