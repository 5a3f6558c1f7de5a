#include "interface/InterfaceFile.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Log.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/FileSystem.h"
#include "platform/ui/PlatformClasses.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "json/CJSONDeserializer.h"

#include <cmath>
#include <map>
#include <mutex>

namespace platform {

namespace {

constexpr std::string_view ownerId = "owner";

std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

class Loader {
public:
    Loader(std::string_view fileName, const Bundle& bundle, Object& owner)
        : m_fileName(fileName)
        , m_bundle(bundle)
        , m_owner(owner)
    {
    }

    InterfaceFileResult load(std::string_view bytes);

private:
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    RefPtr<Object> makeObject(const Value&, std::string_view where);
    bool setProperty(Object&, std::string_view className, std::string_view key, const Value&, std::string_view where);
    bool setViewProperty(View&, std::string_view key, const Value&, std::string_view where);
    bool setControllerProperty(ViewController&, std::string_view key, const Value&, std::string_view where);
    bool connectOutlet(const Value&, std::string_view where);
    bool connectAction(const Value&, std::string_view where);
    // The object with this id, or the owner for "owner".
    Object* objectWithId(std::string_view id);

    std::optional<double> number(const Value&, std::string_view key, std::string_view where);
    const String* string(const Value&, std::string_view key, std::string_view where);
    std::optional<Rect> rect(const Value&, std::string_view where);
    std::optional<Color> color(const Value&, std::string_view key, std::string_view where);
    std::optional<Font> font(const Value&, std::string_view where);

    std::string m_fileName;
    const Bundle& m_bundle;
    Object& m_owner;
    std::map<std::string, Ref<Object>, std::less<>> m_objectsById;
    // Every object made, in the file's order (a view before its subviews).
    std::vector<Ref<Object>> m_made;
    std::string m_error;
};

std::optional<double> Loader::number(const Value& value, std::string_view key, std::string_view where)
{
    auto* number = dynamicDowncast<Number>(&value);
    if (!number || !std::isfinite(number->doubleValue())) {
        fail(std::string(where) + ": " + quoted(key) + " must be a number");
        return std::nullopt;
    }
    return number->doubleValue();
}

const String* Loader::string(const Value& value, std::string_view key, std::string_view where)
{
    auto* string = dynamicDowncast<String>(&value);
    if (!string)
        fail(std::string(where) + ": " + quoted(key) + " must be a string");
    return string;
}

std::optional<Rect> Loader::rect(const Value& value, std::string_view where)
{
    auto* array = dynamicDowncast<Array>(&value);
    if (!array || array->count() != 4) {
        fail(std::string(where) + ": \"frame\" must be [x, y, width, height]");
        return std::nullopt;
    }
    double parts[4];
    for (size_t i = 0; i < 4; ++i) {
        auto part = number((*array)[i], "frame", where);
        if (!part)
            return std::nullopt;
        parts[i] = *part;
    }
    if (parts[2] < 0 || parts[3] < 0) {
        fail(std::string(where) + ": \"frame\" has a negative size");
        return std::nullopt;
    }
    return Rect(parts[0], parts[1], parts[2], parts[3]);
}

std::optional<Color> Loader::color(const Value& value, std::string_view key, std::string_view where)
{
    auto* text = string(value, key, where);
    if (!text)
        return std::nullopt;
    auto parsed = parseColor(text->utf8());
    if (!parsed)
        fail(std::string(where) + ": " + quoted(key) + " must be \"#rrggbb\" or \"#rrggbbaa\"");
    return parsed;
}

// {"family": "Liberation Sans", "size": 17}, or the system font with
// "family": "system" or "boldSystem".
std::optional<Font> Loader::font(const Value& value, std::string_view where)
{
    auto* description = dynamicDowncast<Dictionary>(&value);
    auto* family = description ? description->objectForKey<String>("family") : nullptr;
    auto* size = description ? description->objectForKey<Number>("size") : nullptr;
    if (!family || !size || !(size->doubleValue() > 0) || size->doubleValue() > 1000) {
        fail(std::string(where) + ": \"font\" must be {\"family\": name, \"size\": points}");
        return std::nullopt;
    }
    if (*family == "system")
        return Font::systemFontOfSize(size->doubleValue());
    if (*family == "boldSystem")
        return Font::boldSystemFontOfSize(size->doubleValue());
    auto font = Font::fontWithName(family->utf8(), size->doubleValue());
    if (!font)
        fail(std::string(where) + ": no font family " + quoted(family->utf8()));
    return font;
}

bool Loader::setViewProperty(View& view, std::string_view key, const Value& value, std::string_view where)
{
    if (key == "frame") {
        auto frame = rect(value, where);
        if (frame)
            view.setFrame(*frame);
        return bool(frame);
    }
    if (key == "backgroundColor") {
        auto background = color(value, key, where);
        if (background)
            view.setBackgroundColor(*background);
        return bool(background);
    }
    if (key == "alpha" || key == "tag" || key == "autoresizingMask") {
        auto amount = number(value, key, where);
        if (!amount)
            return false;
        if (key == "alpha")
            view.setAlpha(std::clamp(*amount, 0.0, 1.0));
        else if (key == "tag")
            view.setTag(int(std::clamp(*amount, -1e9, 1e9)));
        else
            view.setAutoresizingMask(unsigned(std::clamp(*amount, 0.0, 63.0)));
        return true;
    }
    if (key == "hidden" || key == "opaque" || key == "userInteractionEnabled" || key == "clipsToBounds") {
        auto* flag = dynamicDowncast<Number>(&value);
        if (!flag || !flag->isBoolean())
            return fail(std::string(where) + ": " + quoted(key) + " must be true or false");
        bool on = flag->boolValue();
        if (key == "hidden")
            view.setHidden(on);
        else if (key == "opaque")
            view.setOpaque(on);
        else if (key == "userInteractionEnabled")
            view.setUserInteractionEnabled(on);
        else
            view.setClipsToBounds(on);
        return true;
    }
    if (key == "subviews") {
        auto* subviews = dynamicDowncast<Array>(&value);
        if (!subviews)
            return fail(std::string(where) + ": \"subviews\" must be a list");
        for (size_t i = 0; i < subviews->count(); ++i) {
            std::string subWhere = std::string(where) + " subview " + std::to_string(i);
            RefPtr<Object> subview = makeObject((*subviews)[i], subWhere);
            if (!subview)
                return false;
            auto* subviewView = dynamic_cast<View*>(subview.get());
            if (!subviewView)
                return fail(subWhere + ": only views can be subviews");
            view.addSubview(*subviewView);
        }
        return true;
    }

    if (auto* label = dynamic_cast<Label*>(&view)) {
        if (key == "text") {
            auto* text = string(value, key, where);
            if (text)
                label->setText(std::string(text->utf8()));
            return text;
        }
        if (key == "textColor") {
            auto textColor = color(value, key, where);
            if (textColor)
                label->setTextColor(*textColor);
            return bool(textColor);
        }
        if (key == "font") {
            auto labelFont = font(value, where);
            if (labelFont)
                label->setFont(*labelFont);
            return bool(labelFont);
        }
        if (key == "numberOfLines") {
            auto lines = number(value, key, where);
            if (lines)
                label->setNumberOfLines(int(std::clamp(*lines, 0.0, 1000.0)));
            return bool(lines);
        }
        if (key == "textAlignment") {
            auto* alignment = string(value, key, where);
            if (!alignment)
                return false;
            if (*alignment == "left")
                label->setTextAlignment(TextAlignment::Left);
            else if (*alignment == "center")
                label->setTextAlignment(TextAlignment::Center);
            else if (*alignment == "right")
                label->setTextAlignment(TextAlignment::Right);
            else
                return fail(std::string(where) + ": \"textAlignment\" must be \"left\", \"center\" or \"right\"");
            return true;
        }
    }
    if (auto* imageView = dynamic_cast<ImageView*>(&view); imageView && key == "image") {
        // A missing image leaves the view empty, as a missing resource does
        // everywhere else.
        auto* name = string(value, key, where);
        if (!name)
            return false;
        auto path = m_bundle.pathForResource(name->utf8(), "");
        imageView->setImage(path ? Image::imageWithContentsOfFile(*path) : nullptr);
        return true;
    }
    if (auto* button = dynamic_cast<Button*>(&view)) {
        if (key == "title") {
            auto* title = string(value, key, where);
            if (title)
                button->setTitle(std::string(title->utf8()));
            return title;
        }
        if (key == "titleColor") {
            auto titleColor = color(value, key, where);
            if (titleColor)
                button->setTitleColor(*titleColor);
            return bool(titleColor);
        }
        if (key == "font") {
            auto titleFont = font(value, where);
            if (titleFont)
                button->setFont(*titleFont);
            return bool(titleFont);
        }
    }
    if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(&view)) {
        if (key == "style") {
            auto* style = string(value, key, where);
            if (!style)
                return false;
            if (*style == "whiteLarge")
                indicator->setStyle(ActivityIndicatorView::Style::WhiteLarge);
            else if (*style == "white")
                indicator->setStyle(ActivityIndicatorView::Style::White);
            else if (*style == "gray")
                indicator->setStyle(ActivityIndicatorView::Style::Gray);
            else
                return fail(std::string(where) + ": \"style\" must be \"whiteLarge\", \"white\" or \"gray\"");
            return true;
        }
        if (key == "animating") {
            auto* flag = dynamicDowncast<Number>(&value);
            if (!flag || !flag->isBoolean())
                return fail(std::string(where) + ": \"animating\" must be true or false");
            if (flag->boolValue())
                indicator->startAnimating();
            return true;
        }
    }
    return fail(std::string(where) + ": a " + view.className() + " has no property " + quoted(key));
}

bool Loader::setControllerProperty(ViewController& controller, std::string_view key, const Value& value, std::string_view where)
{
    if (key == "view") {
        RefPtr<Object> view = makeObject(value, std::string(where) + " view");
        if (!view)
            return false;
        auto* madeView = dynamic_cast<View*>(view.get());
        if (!madeView)
            return fail(std::string(where) + ": \"view\" must describe a view");
        controller.setView(madeView);
        return true;
    }
    if (key == "interfaceFile") {
        auto* name = string(value, key, where);
        if (name)
            setInterfaceFileForViewController(controller, std::string(name->utf8()), m_bundle);
        return name;
    }
    return fail(std::string(where) + ": a view controller has no property " + quoted(key));
}

bool Loader::setProperty(Object& object, std::string_view className, std::string_view key, const Value& value, std::string_view where)
{
    if (auto* view = dynamic_cast<View*>(&object))
        return setViewProperty(*view, key, value, where);
    if (auto* controller = dynamic_cast<ViewController*>(&object))
        return setControllerProperty(*controller, key, value, where);
    return fail(std::string(where) + ": a " + std::string(className) + " has no property " + quoted(key));
}

RefPtr<Object> Loader::makeObject(const Value& value, std::string_view where)
{
    auto* description = dynamicDowncast<Dictionary>(&value);
    if (!description) {
        fail(std::string(where) + ": an object must be a JSON object");
        return {};
    }
    auto* className = description->objectForKey<String>("class");
    if (!className) {
        fail(std::string(where) + ": no \"class\"");
        return {};
    }
    std::string here = std::string(where);
    auto* id = description->objectForKey("id");
    if (id) {
        auto* idString = dynamicDowncast<String>(id);
        if (!idString || idString->isEmpty() || *idString == ownerId) {
            fail(here + ": \"id\" must be a non-empty string other than \"owner\"");
            return {};
        }
        if (m_objectsById.count(idString->utf8())) {
            fail(here + ": the id " + quoted(idString->utf8()) + " is used twice");
            return {};
        }
        here = quoted(idString->utf8());
    }
    RefPtr<Object> object = createObjectOfClass(className->utf8());
    if (!object) {
        fail(here + ": unknown class " + quoted(className->utf8()));
        return {};
    }
    if (id)
        m_objectsById.emplace(downcast<String>(*id).utf8(), *object);
    m_made.push_back(*object);
    for (auto& entry : *description) {
        std::string_view key = entry.key->utf8();
        if (key == "class" || key == "id")
            continue;
        if (!setProperty(*object, className->utf8(), key, *entry.value, here))
            return {};
    }
    return object;
}

Object* Loader::objectWithId(std::string_view id)
{
    if (id == ownerId)
        return &m_owner;
    auto found = m_objectsById.find(id);
    return found == m_objectsById.end() ? nullptr : found->second.ptr();
}

// {"from": id, "outlet": name, "to": id}
bool Loader::connectOutlet(const Value& value, std::string_view where)
{
    auto* connection = dynamicDowncast<Dictionary>(&value);
    auto* from = connection ? connection->objectForKey<String>("from") : nullptr;
    auto* outlet = connection ? connection->objectForKey<String>("outlet") : nullptr;
    auto* to = connection ? connection->objectForKey<String>("to") : nullptr;
    if (!from || !outlet || !to)
        return fail(std::string(where) + ": an outlet needs \"from\", \"outlet\" and \"to\"");
    if (*to == ownerId)
        return fail(std::string(where) + ": an outlet cannot point at the owner");
    Object* source = objectWithId(from->utf8());
    Object* destination = objectWithId(to->utf8());
    if (!source || !destination)
        return fail(std::string(where) + ": no object " + quoted(source ? to->utf8() : from->utf8()));
    if (!source->setOutlet(outlet->utf8(), *destination))
        return fail(std::string(where) + ": " + quoted(from->utf8()) + " has no outlet " + quoted(outlet->utf8()) + " for " + quoted(to->utf8()));
    return true;
}

// {"from": control id, "to": target id, "action": selector}
bool Loader::connectAction(const Value& value, std::string_view where)
{
    auto* connection = dynamicDowncast<Dictionary>(&value);
    auto* from = connection ? connection->objectForKey<String>("from") : nullptr;
    auto* to = connection ? connection->objectForKey<String>("to") : nullptr;
    auto* action = connection ? connection->objectForKey<String>("action") : nullptr;
    if (!from || !to || !action)
        return fail(std::string(where) + ": an action needs \"from\", \"to\" and \"action\"");
    Object* sender = *from == ownerId ? nullptr : objectWithId(from->utf8());
    if (!sender)
        return fail(std::string(where) + ": no control " + quoted(from->utf8()));
    Object* target = objectWithId(to->utf8());
    if (!target)
        return fail(std::string(where) + ": no object " + quoted(to->utf8()));
    if (!target->actionNamed(action->utf8()))
        return fail(std::string(where) + ": " + quoted(to->utf8()) + " has no action " + quoted(action->utf8()));
    auto* button = dynamic_cast<Button*>(sender);
    if (!button)
        return fail(std::string(where) + ": " + quoted(from->utf8()) + " sends no actions");

    // The control does not keep its target alive: the target is held
    // weakly and its method looked up when the action is sent.
    button->addTouchUpInsideAction([weakTarget = WeakPtr<Object>(*target), selector = std::string(action->utf8())](Button& control) {
        if (RefPtr<Object> current = weakTarget.get()) {
            if (auto method = current->actionNamed(selector))
                method(control);
        }
    });
    return true;
}

InterfaceFileResult Loader::load(std::string_view bytes)
{
    RefPtr<Error> decodeError;
    auto document = zapri::json::CJSONDeserializer::deserializer().deserializeAsDictionary(Data::create(bytes), &decodeError);
    if (!document) {
        fail("not a JSON object (" + (decodeError ? decodeError->localizedDescription() : std::string("no data")) + ")");
    } else {
        for (auto& entry : *document) {
            if (*entry.key != "objects" && *entry.key != "outlets" && *entry.key != "actions") {
                fail("unknown section " + quoted(entry.key->utf8()));
                break;
            }
        }
    }

    std::vector<Ref<Object>> topLevel;
    auto section = [&](std::string_view key) -> const Array* {
        if (!m_error.empty())
            return nullptr;
        auto* value = document->objectForKey(key);
        if (!value)
            return nullptr;
        auto* list = dynamicDowncast<Array>(value);
        if (!list)
            fail(quoted(key) + " must be a list");
        return list;
    };
    if (auto* objects = section("objects")) {
        for (size_t i = 0; i < objects->count() && m_error.empty(); ++i) {
            RefPtr<Object> object = makeObject((*objects)[i], "object " + std::to_string(i));
            if (object)
                topLevel.push_back(*object);
        }
    }
    if (auto* outlets = section("outlets")) {
        for (size_t i = 0; i < outlets->count() && m_error.empty(); ++i)
            connectOutlet((*outlets)[i], "outlet " + std::to_string(i));
    }
    if (auto* actions = section("actions")) {
        for (size_t i = 0; i < actions->count() && m_error.empty(); ++i)
            connectAction((*actions)[i], "action " + std::to_string(i));
    }

    InterfaceFileResult result;
    if (!m_error.empty()) {
        result.error = "interface file " + quoted(m_fileName) + ": " + m_error;
        log(result.error);
        return result;
    }
    for (auto& object : m_made)
        object->awakeFromNib();
    result.topLevelObjects = std::move(topLevel);
    return result;
}

} // namespace

InterfaceFileResult loadInterfaceFileFromData(std::string_view data, std::string_view name, const Bundle& bundle, Object& owner)
{
    static std::once_flag platformClasses;
    std::call_once(platformClasses, registerPlatformClasses);
    return Loader(name, bundle, owner).load(data);
}

InterfaceFileResult loadInterfaceFile(std::string_view name, const Bundle& bundle, Object& owner)
{
    auto path = bundle.pathForResource(name, interfaceFileType);
    auto bytes = path ? readFile(*path) : std::nullopt;
    if (!bytes) {
        InterfaceFileResult result;
        result.error = "interface file " + quoted(name) + ": not found in the bundle";
        log(result.error);
        return result;
    }
    return loadInterfaceFileFromData(*bytes, name, bundle, owner);
}

void setInterfaceFileForViewController(ViewController& controller, std::string name, const Bundle& bundle)
{
    controller.setViewLoader([name = std::move(name), bundle = Ref<Bundle>(const_cast<Bundle&>(bundle))](ViewController& owner) {
        loadInterfaceFile(name, bundle, owner);
    });
}

} // namespace platform
