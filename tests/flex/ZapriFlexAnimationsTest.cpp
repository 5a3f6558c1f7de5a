/*
 * Checks how ZapriFlexAd turns decoded JSON animation entries into platform animations. It covers
 * the defaults of a basic animation and its group, and how a group's length follows from its
 * children's begin times, durations, repeats and speeds. It also covers which key-frame time and
 * curve lists are refused, and that refused entries drop out of a group. Each test writes entries
 * as JSON text, decodes them with CJSONDeserializer and passes them to animationGroupFromArray or
 * keyframeAnimationFromDictionary.
 */
#include "flex/ZapriFlexAd.h"

#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zapri;

namespace {

platform::RefPtr<platform::Value> decode(const std::string& text)
{
    return json::CJSONDeserializer::deserializer().deserialize(platform::Data::create(text));
}

// The default properties text "null" decodes to a value that is not a Dictionary, so the group is
// given no properties dictionary of its own.
platform::RefPtr<platform::AnimationGroup> group(const std::string& animations, const std::string& properties = "null")
{
    auto list = decode(animations);
    auto groupProperties = decode(properties);
    EXPECT_TRUE(list && platform::is<platform::Array>(*list)) << animations;
    return ZapriFlexAd::animationGroupFromArray(platform::downcast<platform::Array>(*list), platform::dynamicDowncast<platform::Dictionary>(groupProperties.get()));
}

} // namespace

TEST(ZapriFlexAnimations, DefaultsOfABasicAnimationAndItsGroup)
{
    auto made = group(R"([{"t": "B", "vt": "F", "kp": "opacity"}])");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->animations().size(), 1u);
    auto* basic = dynamic_cast<platform::BasicAnimation*>(made->animations()[0].ptr());
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->keyPath(), "opacity");
    EXPECT_EQ(basic->fromValue(), platform::AnimationValue(0.0));
    EXPECT_EQ(basic->toValue(), platform::AnimationValue(1.0));
    EXPECT_EQ(basic->timingFunction(), platform::TimingFunction::linear());
    // The same defaults must hold for the child and for the group built around it.
    for (platform::Animation* animation : { static_cast<platform::Animation*>(basic), static_cast<platform::Animation*>(made.get()) }) {
        EXPECT_DOUBLE_EQ(animation->duration(), 0.25);
        EXPECT_DOUBLE_EQ(animation->beginTime(), 0);
        EXPECT_DOUBLE_EQ(animation->repeatCount(), 1);
        EXPECT_DOUBLE_EQ(animation->speed(), 1);
        EXPECT_EQ(animation->fillMode(), platform::FillMode::Removed);
        EXPECT_TRUE(animation->isRemovedOnCompletion());
    }
}

TEST(ZapriFlexAnimations, TheGroupLastsUntilItsLastChildEnds)
{
    struct Case {
        const char* animations;
        const char* properties;
        double duration;
    };
    // Case one traced: the first child begins at 1 and lasts 2, ending at 3. The second lasts 0.5,
    // repeated 4 times at speed 2, ending at 0.5 × 4 / 2 = 1, so the group lasts 3. A "d" in the
    // group properties sets the length outright (7), "ar" makes the one-second child count twice
    // (2), and children ending before 0 leave 0. The 1e30 repeat is compared with 1e30 rounded to
    // float.
    const Case cases[] = {
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "bt": 1, "d": 2}, {"t": "B", "vt": "F", "kp": "opacity", "d": 0.5, "rc": 4, "s": 2}])", "null", 3 },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "bt": 1, "d": 2}])", R"({"d": 7})", 7 },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "to": 1, "d": 1, "ar": true}])", "null", 2 },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "bt": -5}, {"t": "B", "vt": "F", "kp": "opacity", "bt": -6}])", "null", 0 },
        // Children whose time stands still never end and leave the length
        // to the others.
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "d": 9, "s": 0}, {"t": "B", "vt": "F", "kp": "opacity", "d": 2}])", "null", 2 },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "d": 9, "s": -1}, {"t": "B", "vt": "F", "kp": "opacity", "d": 2}])", "null", 2 },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "d": 9, "s": 0}])", "null", 0 },
        // Repeating for ever makes an endless group; a zero duration
        // repeated for ever ends where it begins.
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "d": 1, "rc": 1e999}])", "null", INFINITY },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "d": 0, "rc": 1e999}, {"t": "B", "vt": "F", "kp": "opacity", "d": 1}])", "null", 1 },
        { R"([{"t": "B", "vt": "F", "kp": "opacity", "d": 1, "rc": 1e30}])", "null", 1e30f },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.animations);
        auto made = group(c.animations, c.properties);
        ASSERT_TRUE(made);
        EXPECT_DOUBLE_EQ(made->duration(), c.duration);
    }
}

TEST(ZapriFlexAnimations, KeyFramesAreRefusedWhenTheirTimesOrCurvesDoNotFit)
{
    struct Case {
        const char* extra;
        const char* values;
        bool accepted;
    };
    // Key times must start at 0, end at 1, be numbers and match the values one for one. Timing
    // functions must be strings, one per interval, so two values take one. An unknown curve name
    // is still accepted.
    const Case cases[] = {
        { R"("kt": [0, 0.5, 1])", "[0, 1, 0]", true },
        { R"("kt": [0.1, 1])", "[0, 1]", false },
        { R"("kt": [0, 0.9])", "[0, 1]", false },
        { R"("kt": ["0", "1"])", "[0, 1]", false },
        { R"("kt": [0, 1])", "[0, 1, 0]", false },
        { R"("kt": [])", "[]", false },
        { R"("tfs": ["io"])", "[0, 1]", true },
        { R"("tfs": ["io", "io"])", "[0, 1]", false },
        { R"("tfs": ["zz"])", "[0, 1]", true },
        { R"("tfs": [1])", "[0, 1]", false },
        { R"("tfs": [])", "[]", false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.extra);
        auto entry = decode(std::string(R"({"t": "K", "kp": "opacity", "vt": "F", "vs": )") + c.values + ", " + c.extra + "}");
        ASSERT_TRUE(entry);
        auto made = ZapriFlexAd::keyframeAnimationFromDictionary(platform::downcast<platform::Dictionary>(*entry));
        EXPECT_EQ(bool(made), c.accepted);
        // Only the "zz" case checks the curve itself: the unknown name falls back to linear.
        if (made && std::string_view(c.extra).find("zz") != std::string_view::npos)
            EXPECT_EQ(made->timingFunctions()[0], platform::TimingFunction::linear());
    }
}

TEST(ZapriFlexAnimations, RefusedEntriesAreLeftOut)
{
    // Only the second entry survives; the others have a number for "vs", no "kp", the type "X", or
    // are not a dictionary at all.
    auto made = group(R"([{"t": "K", "kp": "opacity", "vt": "F", "vs": 5}, {"t": "B", "vt": "F", "kp": "opacity", "fm": "fb"}, {"t": "B", "vt": "F"}, {"t": "X"}, 7])");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->animations().size(), 1u);
    EXPECT_EQ(made->animations()[0]->fillMode(), platform::FillMode::Both);
    // When no entry survives, no group is made.
    EXPECT_FALSE(group(R"([{"t": "B"}, {"t": "K", "kp": "x"}])"));
    // An unknown fill mode does not refuse the entry; it falls back to Removed.
    auto other = group(R"([{"t": "B", "vt": "F", "kp": "opacity", "fm": "x"}])");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->animations()[0]->fillMode(), platform::FillMode::Removed);
}
