// The animations of flex ad markup: basic and key-frame animations of a
// layer's key path, gathered into one group per view.
#include "flex/ZapriFlexAd.h"

#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/ui/LayerKeyPath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zapri {

using platform::Array;
using platform::Dictionary;
using platform::RefPtr;

namespace {

// The keys the builder reads, for the warnings of keys it ignores.
constexpr std::string_view timingKeys[] = { "bt", "to", "rc", "d", "ar", "roc", "fm", "s" };
// Each animation kind's keys apart from the timing keys. At 276 each entry is checked against the
// timing keys plus the keys of its own kind, so a "tfs" on a basic animation is reported as
// unknown.
constexpr std::string_view basicKeys[] = { "t", "kp", "vt", "fv", "tv", "tf" };
constexpr std::string_view keyframeKeys[] = { "t", "kp", "vt", "vs", "kt", "tfs" };

// Gives the value only when it is a string. An absent key and a value of another kind both give
// null, so callers look the key up again with objectForKey to tell the two apart in their
// warnings.
const platform::String* stringValue(const Dictionary& dictionary, std::string_view key)
{
    return dictionary.objectForKey<platform::String>(key);
}

// The timing keys that children and groups share, with the defaults both
// have; the times are read as 32-bit floats.
void setTiming(platform::Animation& animation, const Dictionary* properties, const ZapriFlexMarkupLocation& at)
{
    // Children and the group get the same defaults: begin 0, offset 0, one repeat, no autoreverse,
    // removed on completion, fill mode Removed, speed 1. Properties may be null for a group with
    // no "ag", and then every default applies. Duration is not set here: children take 0.25 and
    // the group takes its computed end.
    animation.setBeginTime(at.read(properties, "bt", &ZapriFlexAd::readFloat).value_or(0));
    animation.setTimeOffset(at.read(properties, "to", &ZapriFlexAd::readFloat).value_or(0));
    animation.setRepeatCount(at.read(properties, "rc", &ZapriFlexAd::readFloat).value_or(1));
    animation.setAutoreverses(at.read(properties, "ar", &ZapriFlexAd::readBool).value_or(false));
    animation.setRemovedOnCompletion(at.read(properties, "roc", &ZapriFlexAd::readBool).value_or(true));
    animation.setFillMode(at.read(properties, "fm", &ZapriFlexAd::readFillMode).value_or(platform::FillMode::Removed));
    animation.setSpeed(at.read(properties, "s", &ZapriFlexAd::readFloat).value_or(1));
}

// The markup value types that a key path takes.
std::vector<std::string_view> valueTypesFor(platform::LayerKeyPath keyPath)
{
    using Property = platform::LayerKeyPath::Property;
    using Component = platform::LayerKeyPath::Component;
    // An empty list means that no value type fits, so hasKeyPathAndValueType warns of any known
    // type given for that key path.
    switch (keyPath.property) {
    case Property::Unknown:
    case Property::BackgroundColor: // markup has no colour values
        return {};
    case Property::Opacity:
    case Property::ZPosition:
    case Property::CornerRadius:
        return { "F" };
    case Property::Position:
    case Property::AnchorPoint:
        if (keyPath.component == Component::Whole)
            return { "P" };
        return { "F" };
    case Property::Bounds:
        if (keyPath.component == Component::Size)
            return { "S" };
        if (keyPath.component == Component::Origin)
            return { "P" };
        return { "R" };
    case Property::Transform:
        if (keyPath.component == Component::Whole)
            return { "AT", "T3" };
        if (keyPath.component == Component::Translation)
            return { "S", "P" };
        return { "F" };
    }
    // Reached only by a property value outside the cases above.
    return {};
}

// The key path and value type that both kinds of animation require; warns
// of the first one that is missing, and of a key path that the layer does
// not animate or whose values do not fit it.
bool hasKeyPathAndValueType(const Dictionary& entry, const ZapriFlexMarkupLocation& at)
{
    // Checks "kp" first and stops at the first key that is missing or is not a string. An entry
    // lacking both keys therefore gets only the key-path warning.
    for (std::string_view key : { "kp", "vt" }) {
        if (stringValue(entry, key))
            continue;
        if (auto* value = entry.objectForKey(key))
            at.warn(key, ZapriFlexAd::describeKind(*value) + ", not a string: left out");
        else
            at.warn({}, std::string("no ") + (key == "kp" ? "key path" : "value type") + " " + platform::quoted(key) + ": left out");
        return false;
    }
    // Both dereferences hold because the loop above returned unless both keys are strings.
    std::string_view name = stringValue(entry, "kp")->utf8();
    platform::LayerKeyPath keyPath = platform::LayerKeyPath::parse(name);
    // An unknown key path still keeps the animation (true). It only warns that nothing will
    // change.
    if (!keyPath.isKnown()) {
        at.warn("kp", "unknown key path " + platform::quoted(name) + ": the animation changes nothing");
        return true;
    }
    std::string_view type = stringValue(entry, "vt")->utf8();
    auto fits = valueTypesFor(keyPath);
    // Only a known type code that does not fit the key path warns here. Callers warn separately of
    // an unknown code, at 305 and 398.
    if (ZapriFlexAd::isAnimationValueType(type) && std::find(fits.begin(), fits.end(), type) == fits.end()) {
        std::string expected;
        for (std::string_view fit : fits)
            expected += (expected.empty() ? "" : " or ") + std::string(fit);
        at.warn("vt", "value type " + platform::quoted(type) + " does not fit " + platform::quoted(name) + (expected.empty() ? std::string() : " (" + expected + ")") + ": the animation changes nothing");
    }
    return true;
}

// One from, to or key-frame value; a value that cannot be read takes the
// provider's default, as the converter has it.
std::optional<platform::AnimationValue> animationValue(std::string_view type, const Dictionary& entry, std::string_view key,
    ZapriFlexAd::DefaultValueProvider provider, const ZapriFlexMarkupLocation& at)
{
    // The value is read a second time only to word a warning, and only while diagnostics are
    // reporting. The value returned always comes from valueOfTypeWithValue, so the animation is
    // the same either way.
    const platform::Value* value = entry.objectForKey(key);
    if (at.isReporting() && value && ZapriFlexAd::isAnimationValueType(type)) {
        auto reading = ZapriFlexAd::readAnimationValue(type, value);
        if (!reading.problem.empty())
            at.warn(key, reading.value ? reading.problem : reading.problem + "; using the default");
    }
    return ZapriFlexAd::valueOfTypeWithValue(type, value, provider);
}

} // namespace

// Children that cannot be built are skipped one by one. A group is returned only when at least one
// child survives.
RefPtr<platform::AnimationGroup> ZapriFlexAd::animationGroupFromArray(const Array& entries, const Dictionary* properties, ZapriFlexMarkupLocation* location)
{
    // A local location takes the warnings when the caller gives none, so the code below can warn
    // without checking.
    ZapriFlexMarkupLocation nowhere;
    ZapriFlexMarkupLocation& at = location ? *location : nowhere;
    std::vector<platform::Ref<platform::Animation>> children;
    // The latest child end seen so far. If no child advances, it stays 0 and becomes the group's
    // duration unless "ag" gives one.
    float end = 0;
    {
        // The enclosing block ends this "a" step before the group's "ag" step is entered at 288.
        auto animationsStep = at.enter("a");
        size_t index = 0;
        for (platform::Value* item : entries) {
            // The index counts every item, including those left out, so warnings name the item's
            // real position in the markup.
            auto step = at.enter(index++);
            auto* entry = platform::dynamicDowncast<Dictionary>(item);
            auto* kind = entry ? stringValue(*entry, "t") : nullptr;
            // Three cases: an item that is not a dictionary, a "t" that is not a string, and no
            // "t" at all.
            if (!kind) {
                if (!entry)
                    at.warn({}, describeKind(*item) + ", not an animation entry: left out");
                else if (auto* value = entry->objectForKey("t"))
                    at.warn("t", describeKind(*value) + ", not an animation type: left out");
                else
                    at.warn({}, "no animation type \"t\": left out");
                continue;
            }
            // An unknown kind leaves child null and is skipped at 262. A kind whose builder
            // rejects the entry is skipped the same way.
            RefPtr<platform::Animation> child;
            if (kind->utf8() == "B")
                child = basicAnimationFromDictionary(*entry, &at);
            else if (kind->utf8() == "K")
                child = keyframeAnimationFromDictionary(*entry, &at);
            else
                at.warn("t", "unknown animation type " + platform::quoted(kind->utf8()) + " (B or K): left out");
            if (!child)
                continue;
            // Children take the shared timing defaults and a duration of 0.25 unless "d" is given.
            setTiming(*child, entry, at);
            child->setDuration(at.read(entry, "d", &readFloat).value_or(0.25f));
            // Where the child ends on the group's time line (reversals left
            // out), in double precision from the values just set.
            // A child whose time stands still (a speed of 0 or less) has no
            // end and leaves the group's length to the others, as does one
            // whose end is no number (a zero duration repeated for ever).
            if (child->speed() > 0) {
                // Example: bt 1, to 0, rc 2, d 0.5, s 2 gives (1 + 0 + 2 × 0.5) / 2 = 1. An
                // infinite repeat count with d 0 gives NaN, which is skipped. The !(end >
                // childEnd) test keeps the largest end seen.
                double childEnd = (child->beginTime() + child->timeOffset() + child->repeatCount() * child->duration()) / child->speed();
                if (!std::isnan(childEnd) && !(end > childEnd))
                    end = float(childEnd);
            }
            // Runs after the child is built, so only kept children are checked for unknown keys.
            at.warnOfUnknownKeys(*entry, timingKeys, kind->utf8() == "B" ? std::span(basicKeys) : std::span(keyframeKeys),
                kind->utf8() == "B" ? "a basic animation" : "a key-frame animation");
            children.push_back(*child);
        }
        // An empty "a" array returns null without warning. Entries that were all left out add one
        // summary warning.
        if (children.empty()) {
            if (entries.count())
                at.warn({}, "no usable animation: the view has none");
            return nullptr;
        }
    }
    auto group = platform::AnimationGroup::create();
    group->setAnimations(std::move(children));
    auto groupStep = at.enter("ag");
    // A "d" in "ag" overrides the computed end. Without it, the group lasts until its last child
    // ends.
    group->setDuration(at.read(properties, "d", &readFloat).value_or(end));
    setTiming(group, properties, at);
    // With no "ag" dictionary there are no keys to check.
    if (properties)
        at.warnOfUnknownKeys(*properties, timingKeys, {}, "an animation group");
    return group;
}

// Returns null only when the key path or value type is missing. An unknown value type still gives
// an animation, with no from or to value.
RefPtr<platform::BasicAnimation> ZapriFlexAd::basicAnimationFromDictionary(const Dictionary& entry, ZapriFlexMarkupLocation* location)
{
    ZapriFlexMarkupLocation nowhere;
    const ZapriFlexMarkupLocation& at = location ? *location : nowhere;
    if (!hasKeyPathAndValueType(entry, at))
        return nullptr;
    auto* keyPath = stringValue(entry, "kp");
    std::string_view type = stringValue(entry, "vt")->utf8();
    if (!isAnimationValueType(type))
        at.warn("vt", readAnimationValue(type, nullptr).problem + ": the animation has no values");
    auto animation = platform::BasicAnimation::create(std::string(keyPath->utf8()));
    // With no usable value, the from value defaults to 0 (or zero/identity for other types) and
    // the to value to 1. An unknown type makes both empty.
    animation->setFromValue(animationValue(type, entry, "fv", &defaultAnimationFromValueWithValueType, at));
    animation->setToValue(animationValue(type, entry, "tv", &defaultAnimationToValueWithValueType, at));
    auto timingFunction = at.read(&entry, "tf", &readTimingFunction);
    // A missing or unknown "tf" gives a linear timing function.
    animation->setTimingFunction(timingFunction ? *timingFunction : platform::TimingFunction::named("linear"));
    return animation;
}

// Unlike a basic animation, a key-frame animation is rejected (null) when "vs", "kt" or "tfs" is
// malformed.
RefPtr<platform::KeyframeAnimation> ZapriFlexAd::keyframeAnimationFromDictionary(const Dictionary& entry, ZapriFlexMarkupLocation* location)
{
    ZapriFlexMarkupLocation nowhere;
    ZapriFlexMarkupLocation& at = location ? *location : nowhere;
    if (!hasKeyPathAndValueType(entry, at))
        return nullptr;
    auto* keyPath = stringValue(entry, "kp");
    std::string_view type = stringValue(entry, "vt")->utf8();
    auto* values = entry.objectForKey<Array>("vs");
    if (!values) {
        if (auto* value = entry.objectForKey("vs"))
            at.warn("vs", describeKind(*value) + ", not an array of values: left out");
        else
            at.warn({}, "no values \"vs\": left out");
        return nullptr;
    }
    size_t count = values->count();
    // Words a count with its plural, for example "1 value" or "3 values".
    auto counted = [](size_t number, std::string_view what) { return std::to_string(number) + " " + std::string(what) + (number == 1 ? "" : "s"); };

    std::optional<std::vector<double>> keyTimes;
    // Key times, when given, must be a non-empty array of numbers, one per value, starting at 0
    // and ending at 1. Example: [0, 0.5, 1] for three values passes, but [0, 1] for three values
    // is rejected as "2 key times for 3 values".
    if (const platform::Value* times = entry.objectForKey("kt")) {
        auto* list = platform::dynamicDowncast<Array>(const_cast<platform::Value*>(times));
        if (!list) {
            at.warn("kt", describeKind(*times) + ", not an array of key times: left out");
            return nullptr;
        }
        if (!list->count()) {
            at.warn("kt", "no key times: left out");
            return nullptr;
        }
        if (list->count() != count) {
            at.warn("kt", counted(list->count(), "key time") + " for " + counted(count, "value") + ": left out");
            return nullptr;
        }
        keyTimes.emplace();
        size_t index = 0;
        for (platform::Value* time : *list) {
            auto* number = platform::dynamicDowncast<platform::Number>(time);
            if (!number) {
                // numbers only, not numeric strings
                auto step = at.enter("kt");
                auto indexStep = at.enter(index);
                at.warn({}, describeKind(*time) + ", not a number: left out");
                return nullptr;
            }
            keyTimes->push_back(number->doubleValue());
            ++index;
        }
        // front and back are valid because an empty list was rejected at 340. The comparison is
        // made in float, so a value within float rounding of 0 or 1 passes.
        if (float(keyTimes->front()) != 0.0f) {
            at.warn("kt", "first key time is not 0: left out");
            return nullptr;
        }
        if (float(keyTimes->back()) != 1.0f) {
            at.warn("kt", "last key time is not 1: left out");
            return nullptr;
        }
    }
    std::optional<std::vector<platform::TimingFunction>> timingFunctions;
    if (const platform::Value* codes = entry.objectForKey("tfs")) {
        auto* list = platform::dynamicDowncast<Array>(const_cast<platform::Value*>(codes));
        if (!list) {
            at.warn("tfs", describeKind(*codes) + ", not an array of timing functions: left out");
            return nullptr;
        }
        // There must be one timing function per interval between values. Three values need two,
        // and with no values any "tfs" is rejected.
        if (list->count() + 1 != count) {
            at.warn("tfs", counted(list->count(), "timing function") + " for " + counted(count, "value") + " (one per interval): left out");
            return nullptr;
        }
        timingFunctions.emplace();
        auto step = at.enter("tfs");
        size_t index = 0;
        for (platform::Value* code : *list) {
            auto indexStep = at.enter(index++);
            // A non-string element rejects the whole animation. An unknown string code only falls
            // back to linear, with a warning.
            if (!platform::is<platform::String>(*code)) {
                at.warn({}, describeKind(*code) + ", not a timing-function code: left out");
                return nullptr;
            }
            auto reading = readTimingFunction(code);
            if (!reading.value)
                at.warn({}, reading.problem + ": linear");
            timingFunctions->push_back(reading.value ? *reading.value : platform::TimingFunction::named("linear"));
        }
    }

    // An unknown type is reported once, after the structural checks, so an entry already rejected
    // above does not also get this warning.
    if (!isAnimationValueType(type))
        at.warn("vt", readAnimationValue(type, nullptr).problem + ": the animation has no values");
    std::vector<platform::AnimationValue> converted;
    {
        auto step = at.enter("vs");
        size_t index = 0;
        // For a known type, valueOfTypeWithValue always returns a value (the to-default when
        // unreadable), so converted keeps the count that "kt" and "tfs" were checked against. An
        // unknown type converts nothing, which leaves values empty.
        for (platform::Value* value : *values) {
            auto indexStep = at.enter(index++);
            if (at.isReporting() && isAnimationValueType(type)) {
                auto reading = readAnimationValue(type, value);
                if (!reading.problem.empty())
                    at.warn({}, reading.value ? reading.problem : reading.problem + "; using the default");
            }
            if (auto animationValue = valueOfTypeWithValue(type, value, &defaultAnimationToValueWithValueType))
                converted.push_back(*animationValue);
        }
    }
    auto animation = platform::KeyframeAnimation::create(std::string(keyPath->utf8()));
    animation->setValues(std::move(converted));
    // Key times and timing functions are set only when the markup gave them.
    if (keyTimes)
        animation->setKeyTimes(std::move(*keyTimes));
    if (timingFunctions)
        animation->setTimingFunctions(std::move(*timingFunctions));
    return animation;
}

} // namespace zapri
