// The animations of flex ad markup: basic and key-frame animations of a
// layer's key path, gathered into one group per view.
#include "flex/ZapriFlexAd.h"

#include "platform/base/Number.h"
#include "platform/base/String.h"

#include <cmath>

namespace zapri {

using platform::Array;
using platform::Dictionary;
using platform::RefPtr;

namespace {

const platform::String* stringValue(const Dictionary& dictionary, std::string_view key)
{
    return dictionary.objectForKey<platform::String>(key);
}

// The timing keys that children and groups share, with the defaults both
// have; the times are read as 32-bit floats.
void setTiming(platform::Animation& animation, const Dictionary* properties)
{
    auto value = [&](std::string_view key) { return properties ? properties->objectForKey(key) : nullptr; };
    animation.setBeginTime(ZapriFlexAd::floatWithValue(value("bt"), 0));
    animation.setTimeOffset(ZapriFlexAd::floatWithValue(value("to"), 0));
    animation.setRepeatCount(ZapriFlexAd::floatWithValue(value("rc"), 1));
    animation.setAutoreverses(ZapriFlexAd::boolWithValue(value("ar"), false));
    animation.setRemovedOnCompletion(ZapriFlexAd::boolWithValue(value("roc"), true));
    animation.setFillMode(ZapriFlexAd::fillModeWithValue(value("fm"), platform::FillMode::Removed));
    animation.setSpeed(ZapriFlexAd::floatWithValue(value("s"), 1));
}

} // namespace

RefPtr<platform::AnimationGroup> ZapriFlexAd::animationGroupFromArray(const Array& entries, const Dictionary* properties)
{
    std::vector<platform::Ref<platform::Animation>> children;
    float end = 0;
    for (platform::Value* item : entries) {
        auto* entry = platform::dynamicDowncast<Dictionary>(item);
        auto* kind = entry ? stringValue(*entry, "t") : nullptr;
        if (!kind)
            continue;
        RefPtr<platform::Animation> child;
        if (kind->utf8() == "B")
            child = basicAnimationFromDictionary(*entry);
        else if (kind->utf8() == "K")
            child = keyframeAnimationFromDictionary(*entry);
        if (!child)
            continue;
        setTiming(*child, entry);
        child->setDuration(floatWithValue(entry->objectForKey("d"), 0.25f));
        // Where the child ends on the group's time line (reversals left out),
        // in double precision from the values just set.
        // A child whose time stands still (a speed of 0 or less) has no end
        // and leaves the group's length to the others, as does one whose end
        // is no number (a zero duration repeated for ever).
        if (child->speed() > 0) {
            double childEnd = (child->beginTime() + child->timeOffset() + child->repeatCount() * child->duration()) / child->speed();
            if (!std::isnan(childEnd) && !(end > childEnd))
                end = float(childEnd);
        }
        children.push_back(*child);
    }
    if (children.empty())
        return nullptr;
    auto group = platform::AnimationGroup::create();
    group->setAnimations(std::move(children));
    group->setDuration(floatWithValue(properties ? properties->objectForKey("d") : nullptr, end));
    setTiming(group, properties);
    return group;
}

RefPtr<platform::BasicAnimation> ZapriFlexAd::basicAnimationFromDictionary(const Dictionary& entry)
{
    auto* keyPath = stringValue(entry, "kp");
    auto* type = stringValue(entry, "vt");
    if (!keyPath || !type)
        return nullptr;
    auto animation = platform::BasicAnimation::create(std::string(keyPath->utf8()));
    animation->setFromValue(valueOfTypeWithValue(type->utf8(), entry.objectForKey("fv"), &defaultAnimationFromValueWithValueType));
    animation->setToValue(valueOfTypeWithValue(type->utf8(), entry.objectForKey("tv"), &defaultAnimationToValueWithValueType));
    animation->setTimingFunction(timingFunctionWithValue(entry.objectForKey("tf"), "linear"));
    return animation;
}

RefPtr<platform::KeyframeAnimation> ZapriFlexAd::keyframeAnimationFromDictionary(const Dictionary& entry)
{
    auto* keyPath = stringValue(entry, "kp");
    auto* type = stringValue(entry, "vt");
    auto* values = entry.objectForKey<Array>("vs");
    if (!keyPath || !type || !values)
        return nullptr;
    size_t count = values->count();

    std::optional<std::vector<double>> keyTimes;
    if (const platform::Value* times = entry.objectForKey("kt")) {
        auto* list = platform::dynamicDowncast<Array>(const_cast<platform::Value*>(times));
        if (!list || !list->count() || list->count() != count)
            return nullptr;
        keyTimes.emplace();
        for (platform::Value* time : *list) {
            auto* number = platform::dynamicDowncast<platform::Number>(time);
            if (!number)
                return nullptr; // numbers only, not numeric strings
            keyTimes->push_back(number->doubleValue());
        }
        if (float(keyTimes->front()) != 0.0f || float(keyTimes->back()) != 1.0f)
            return nullptr;
    }
    std::optional<std::vector<platform::TimingFunction>> timingFunctions;
    if (const platform::Value* codes = entry.objectForKey("tfs")) {
        auto* list = platform::dynamicDowncast<Array>(const_cast<platform::Value*>(codes));
        if (!list || list->count() + 1 != count)
            return nullptr;
        timingFunctions.emplace();
        for (platform::Value* code : *list) {
            if (!platform::is<platform::String>(*code))
                return nullptr;
            timingFunctions->push_back(timingFunctionWithValue(code, "linear"));
        }
    }

    std::vector<platform::AnimationValue> converted;
    for (platform::Value* value : *values) {
        if (auto animationValue = valueOfTypeWithValue(type->utf8(), value, &defaultAnimationToValueWithValueType))
            converted.push_back(*animationValue);
    }
    auto animation = platform::KeyframeAnimation::create(std::string(keyPath->utf8()));
    animation->setValues(std::move(converted));
    if (keyTimes)
        animation->setKeyTimes(std::move(*keyTimes));
    if (timingFunctions)
        animation->setTimingFunctions(std::move(*timingFunctions));
    return animation;
}

} // namespace zapri
