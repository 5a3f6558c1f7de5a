/*
 * Converts values read from an interface file into typed property values, and finds a named
 * property through a class's table and its base tables. Each converter either returns a value or
 * reports one message through the context's reader and returns nothing. Compound converters reuse
 * simpler ones: a rect's parts are read as numbers, and colours, images, enumerations and file
 * names are read as strings. So they report those converters' messages under the same key.
 */
#include "platform/ui/SettableProperties.h"

#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/system/Bundle.h"
#include "platform/ui/View.h"

#include <cmath>

namespace platform {

// With where "root" and key "alpha", this gives root: "alpha" followed by the rest, and it returns
// whatever the reader's fail returns.
bool PropertyContext::failWithKey(std::string_view rest) const
{
    return reader.fail(std::string(where) + ": " + quoted(key) + " " + std::string(rest));
}

bool PropertyContext::fail(std::string_view message) const
{
    return reader.fail(std::string(where) + ": " + std::string(message));
}

// There is no separator before the first name, " or " before the last, and ", " otherwise; an
// empty list leaves only "must be ".
std::string mustBeOneOf(const std::vector<std::string_view>& names)
{
    std::string result = "must be ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            result += i + 1 == names.size() ? " or " : ", ";
        result += quoted(names[i]);
    }
    return result;
}

std::optional<double> NumberProperty::read(const Value& value, const PropertyContext& context) const
{
    auto* number = dynamicDowncast<Number>(&value);
    // Infinities and NaN are refused just like values that are not numbers.
    if (!number || !std::isfinite(number->doubleValue())) {
        context.failWithKey("must be a number");
        return std::nullopt;
    }
    return number->doubleValue();
}

std::optional<bool> BooleanProperty::read(const Value& value, const PropertyContext& context) const
{
    // Only a Number that reports itself as boolean passes.
    auto* flag = dynamicDowncast<Number>(&value);
    if (!flag || !flag->isBoolean()) {
        context.failWithKey("must be true or false");
        return std::nullopt;
    }
    return flag->boolValue();
}

std::optional<std::string> StringProperty::read(const Value& value, const PropertyContext& context) const
{
    auto* string = dynamicDowncast<String>(&value);
    if (!string) {
        context.failWithKey("must be a string");
        return std::nullopt;
    }
    return std::string(string->utf8());
}

std::optional<Rect> RectProperty::read(const Value& value, const PropertyContext& context) const
{
    auto* array = dynamicDowncast<Array>(&value);
    // A bad element reports "must be a number" under this key and ends the read.
    if (!array || array->count() != 4) {
        context.failWithKey("must be [x, y, width, height]");
        return std::nullopt;
    }
    double parts[4];
    for (size_t i = 0; i < 4; ++i) {
        auto part = NumberProperty {}.read((*array)[i], context);
        if (!part)
            return std::nullopt;
        parts[i] = *part;
    }
    // Zero sizes pass; only negative ones fail.
    if (parts[2] < 0 || parts[3] < 0) {
        context.failWithKey("has a negative size");
        return std::nullopt;
    }
    return Rect(parts[0], parts[1], parts[2], parts[3]);
}

std::optional<Color> ColorProperty::read(const Value& value, const PropertyContext& context) const
{
    auto text = StringProperty {}.read(value, context);
    if (!text)
        return std::nullopt;
    auto parsed = parseColor(*text);
    if (!parsed)
        context.failWithKey("must be \"#rrggbb\" or \"#rrggbbaa\"");
    return parsed;
}

std::optional<Font> FontProperty::read(const Value& value, const PropertyContext& context) const
{
    auto* description = dynamicDowncast<Dictionary>(&value);
    auto* family = description ? description->objectForKey<String>("family") : nullptr;
    auto* size = description ? description->objectForKey<Number>("size") : nullptr;
    // !(size > 0) also catches NaN; sizes must lie in (0, 1000], so 0 fails and 1000 passes.
    if (!family || !size || !(size->doubleValue() > 0) || size->doubleValue() > 1000) {
        context.failWithKey("must be {\"family\": name, \"size\": points}");
        return std::nullopt;
    }
    // The reserved names are checked before any lookup by name.
    if (*family == "system")
        return Font::systemFontOfSize(size->doubleValue());
    if (*family == "boldSystem")
        return Font::boldSystemFontOfSize(size->doubleValue());
    auto font = Font::fontWithName(family->utf8(), size->doubleValue());
    // An unknown family is reported by naming the family rather than the key.
    if (!font)
        context.fail("no font family " + quoted(family->utf8()));
    return font;
}

std::optional<RefPtr<Image>> ImageProperty::read(const Value& value, const PropertyContext& context) const
{
    auto name = StringProperty {}.read(value, context);
    if (!name)
        return std::nullopt;
    auto path = context.reader.bundle().pathForResource(*name, "");
    // A missing path gives a null image, which still counts as success.
    return path ? Image::imageWithContentsOfFile(*path) : nullptr;
}

std::optional<Ref<View>> ViewProperty::read(const Value& value, const PropertyContext& context) const
{
    // The where is extended with the key ("root" and "contentView" give "root contentView");
    // makeObject reports its own failures.
    RefPtr<Object> object = context.reader.makeObject(value, std::string(context.where) + " " + std::string(context.key));
    if (!object)
        return std::nullopt;
    auto* view = dynamic_cast<View*>(object.get());
    if (!view) {
        context.failWithKey("must describe a view");
        return std::nullopt;
    }
    return Ref<View>(*view);
}

std::optional<std::vector<Ref<View>>> SubviewsProperty::read(const Value& value, const PropertyContext& context) const
{
    auto* list = dynamicDowncast<Array>(&value);
    if (!list) {
        context.failWithKey("must be a list");
        return std::nullopt;
    }
    std::vector<Ref<View>> views;
    // Subview 2 of "root" is "root subview 2". The first failure discards the views already made,
    // and an empty list succeeds.
    for (size_t i = 0; i < list->count(); ++i) {
        std::string where = std::string(context.where) + " subview " + std::to_string(i);
        RefPtr<Object> object = context.reader.makeObject((*list)[i], where);
        if (!object)
            return std::nullopt;
        auto* view = dynamic_cast<View*>(object.get());
        if (!view) {
            context.reader.fail(where + ": only views can be subviews");
            return std::nullopt;
        }
        views.push_back(*view);
    }
    return views;
}

std::optional<std::string> InterfaceFileProperty::read(const Value& value, const PropertyContext& context) const
{
    // This only checks for a string; passing the name on is the setter's job.
    return StringProperty {}.read(value, context);
}

const SettableProperty* PropertyTable::find(std::string_view name) const
{
    // The table's own entries come first, then each base table; the first match wins, so a
    // subclass entry shadows a base entry of the same name.
    for (auto* table = this; table; table = table->m_base) {
        for (auto& property : table->m_properties) {
            if (property.name == name)
                return &property;
        }
    }
    return nullptr;
}

} // namespace platform
