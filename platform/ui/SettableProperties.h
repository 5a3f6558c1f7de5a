// Settable properties: the properties of a class that interface files may
// set, each with its name, its kind and its setter. A class lists them once,
// next to its accessors, in a PropertyTable that extends its base class's
// table; whoever reads a file looks a key up in the object's table and lets
// the entry convert and set the value:
//
//     const PropertyTable& Label::settableProperties() const
//     {
//         static const PropertyTable table { &this->View::settableProperties(), {
//             settableProperty<Label>("text", StringProperty {}, &Label::setText),
//             ...
//         } };
//         return table;
//     }
//
// The converters (number, boolean, string, rect, colour, font, image,
// enumeration by name, a view, a list of subviews) are the same for every
// class, and so are the messages they give for values that do not fit:
// `where: "key" must be ...`.
#pragma once

#include "platform/base/Object.h"
#include "platform/base/Ref.h"
#include "platform/base/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class Bundle;
class View;
class ViewController;

// What the converters need from whoever reads the file.
class PropertyReader {
public:
    virtual ~PropertyReader() = default;
    // Where resources named in the file (images) are looked up.
    virtual const Bundle& bundle() const = 0;
    // Makes the object that a nested description gives (a subview, a
    // controller's view); null after a failure, which it reported itself.
    virtual RefPtr<Object> makeObject(const Value&, std::string_view where) = 0;
    // Makes the controller load its view from the named interface file
    // the first time its view is asked for.
    virtual void setInterfaceFile(ViewController&, std::string name) = 0;
    // Reports why the file cannot be loaded; returns false.
    virtual bool fail(std::string message) = 0;
};

// One property being set: the reader, the key and where in the file.
struct PropertyContext {
    PropertyReader& reader;
    std::string_view key;
    std::string_view where;

    // Reports `where: "key" ...` with the rest of the message given.
    bool failWithKey(std::string_view rest) const;
    // Reports `where: ...` with the message given.
    bool fail(std::string_view message) const;
};

enum class PropertyKind {
    Number,
    Boolean,
    String,
    Rect,
    Color,
    Font,
    Image,
    Enumeration,
    View,
    Subviews,
    InterfaceFile,
};

// The converters: read() gives the value, or nothing after reporting why
// the value does not fit.
struct NumberProperty {
    static constexpr PropertyKind kind = PropertyKind::Number;
    std::optional<double> read(const Value&, const PropertyContext&) const; // finite numbers only
};
struct BooleanProperty {
    static constexpr PropertyKind kind = PropertyKind::Boolean;
    std::optional<bool> read(const Value&, const PropertyContext&) const; // true or false
};
struct StringProperty {
    static constexpr PropertyKind kind = PropertyKind::String;
    std::optional<std::string> read(const Value&, const PropertyContext&) const;
};
struct RectProperty {
    static constexpr PropertyKind kind = PropertyKind::Rect;
    std::optional<Rect> read(const Value&, const PropertyContext&) const; // [x, y, width, height], no negative size
};
struct ColorProperty {
    static constexpr PropertyKind kind = PropertyKind::Color;
    std::optional<Color> read(const Value&, const PropertyContext&) const; // "#rrggbb" or "#rrggbbaa"
};
// {"family": "Liberation Sans", "size": 17}, or the system font with
// "family": "system" or "boldSystem".
struct FontProperty {
    static constexpr PropertyKind kind = PropertyKind::Font;
    std::optional<Font> read(const Value&, const PropertyContext&) const;
};
// The name of an image resource of the bundle. A missing image gives null
// (the view stays empty), as a missing resource does everywhere else.
struct ImageProperty {
    static constexpr PropertyKind kind = PropertyKind::Image;
    std::optional<RefPtr<Image>> read(const Value&, const PropertyContext&) const;
};
// A description of a view, made through the reader.
struct ViewProperty {
    static constexpr PropertyKind kind = PropertyKind::View;
    std::optional<Ref<View>> read(const Value&, const PropertyContext&) const;
};
// A list of subview descriptions ("where subview N" in messages).
struct SubviewsProperty {
    static constexpr PropertyKind kind = PropertyKind::Subviews;
    std::optional<std::vector<Ref<View>>> read(const Value&, const PropertyContext&) const;
};
// The name of an interface file that a controller loads its view from; the
// setter takes the reader to hand the name on.
struct InterfaceFileProperty {
    static constexpr PropertyKind kind = PropertyKind::InterfaceFile;
    std::optional<std::string> read(const Value&, const PropertyContext&) const;
};
// `must be "a", "b" or "c"`.
std::string mustBeOneOf(const std::vector<std::string_view>& names);
// One of a fixed set of names, each standing for a value of T.
template<typename T> struct EnumerationProperty {
    static constexpr PropertyKind kind = PropertyKind::Enumeration;
    std::vector<std::pair<std::string_view, T>> names;

    std::optional<T> read(const Value& value, const PropertyContext& context) const
    {
        auto name = StringProperty {}.read(value, context);
        if (!name)
            return std::nullopt;
        for (auto& [candidate, result] : names) {
            if (candidate == *name)
                return result;
        }
        std::vector<std::string_view> choices;
        for (auto& entry : names)
            choices.push_back(entry.first);
        context.failWithKey(mustBeOneOf(choices));
        return std::nullopt;
    }
};

struct SettableProperty {
    std::string_view name;
    PropertyKind kind;
    // Converts the value and sets it on the object (which is of the class
    // whose table holds the entry); false when the value does not fit.
    std::function<bool(Object&, const Value&, const PropertyContext&)> set;
};

// The entry for a property of Class: the converter reads the value, the
// setter (a member function or a callable taking the object and the value)
// sets it.
template<typename Class, typename Converter, typename Setter> SettableProperty settableProperty(std::string_view name, Converter converter, Setter setter)
{
    return { name, Converter::kind, [converter = std::move(converter), setter = std::move(setter)](Object& object, const Value& value, const PropertyContext& context) {
                auto converted = converter.read(value, context);
                if (!converted)
                    return false;
                if constexpr (std::is_invocable_v<const Setter&, Class&, decltype(std::move(*converted)), PropertyReader&>)
                    std::invoke(setter, static_cast<Class&>(object), std::move(*converted), context.reader);
                else
                    std::invoke(setter, static_cast<Class&>(object), std::move(*converted));
                return true;
            } };
}

class PropertyTable {
public:
    PropertyTable(const PropertyTable* base, std::initializer_list<SettableProperty> properties)
        : m_base(base)
        , m_properties(properties)
    {
    }

    // The class's own entry, or its base class's.
    const SettableProperty* find(std::string_view name) const;

private:
    const PropertyTable* m_base;
    std::vector<SettableProperty> m_properties;
};

// A class whose objects interface files may set properties of.
class HasSettableProperties {
public:
    virtual ~HasSettableProperties() = default;
    virtual const PropertyTable& settableProperties() const = 0;
    // The class as messages name it: `a Label has no property "colour"`.
    virtual std::string classNameForMessages() const = 0;
};

} // namespace platform
