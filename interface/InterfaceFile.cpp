/*
 * Builds and wires the objects that an interface file describes. Each load uses a fresh Loader. It
 * decodes the bytes into a JSON dictionary and makes the objects of the "objects" section;
 * makeObject is also a PropertyReader override, so property setters reach it through the context
 * they are given. Next it resolves the "outlets" and "actions" sections against the ids it
 * recorded, and sends awakeFromNib only when nothing failed. Only the first error message is kept,
 * and every stage checks it before doing more.
 */
#include "interface/InterfaceFile.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Log.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/FileSystem.h"
#include "platform/ui/PlatformClasses.h"
#include "platform/ui/SettableProperties.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "json/CJSONDeserializer.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Reserved id: connections use it to name the owner, and makeObject refuses it as an object's own
// id.
constexpr std::string_view ownerId = "owner";

// Holds the state of one load; it serves a single load() call and is dropped, so ids and errors do
// not carry over between files.
class Loader final : public PropertyReader {
public:
    Loader(std::string_view fileName, const Bundle& bundle, Object& owner)
        : m_fileName(fileName)
        , m_bundle(bundle)
        , m_owner(owner)
    {
    }

    InterfaceFileResult load(std::string_view bytes);

private:
    // PropertyReader
    const Bundle& bundle() const override { return m_bundle; }
    void setInterfaceFile(ViewController& controller, std::string name) override { setInterfaceFileForViewController(controller, std::move(name), m_bundle); }
    // Returns false so callers can write "return fail(...)"; only the first message is kept, so
    // the logged error names the first problem met.
    bool fail(std::string message) override
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    RefPtr<Object> makeObject(const Value&, std::string_view where) override;
    bool setProperty(Object&, std::string_view className, std::string_view key, const Value&, std::string_view where);
    bool connectOutlet(const Value&, std::string_view where);
    bool connectAction(const Value&, std::string_view where);
    // The object with this id, or the owner for "owner".
    Object* objectWithId(std::string_view id);

    std::string m_fileName;
    const Bundle& m_bundle;
    Object& m_owner;
    // The transparent std::less<> lets find and count take string views; holding Ref keeps each
    // object alive for the whole load even before anything else holds it.
    std::map<std::string, Ref<Object>, std::less<>> m_objectsById;
    // Every object made, in the file's order (a view before its subviews).
    std::vector<Ref<Object>> m_made;
    std::string m_error;
};

// Objects that do not offer HasSettableProperties accept no key at all; the message prefers the
// object's own class name and falls back to the one the file gave.
bool Loader::setProperty(Object& object, std::string_view className, std::string_view key, const Value& value, std::string_view where)
{
    // The object's class lists what a file may set; the entry converts the
    // value and sets it.
    auto* settable = dynamic_cast<HasSettableProperties*>(&object);
    auto* property = settable ? settable->settableProperties().find(key) : nullptr;
    if (!property)
        return fail(std::string(where) + ": a " + (settable ? settable->classNameForMessages() : std::string(className)) + " has no property " + quoted(key));
    return property->set(object, value, PropertyContext { *this, key, where });
}

// Checks run in order: a JSON object, a "class" string, then an optional id that is a non-empty
// string, not "owner" and not already used; the first check that fails ends the object.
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
        // From here on, messages name the object by its quoted id instead of its position such as
        // "object 3".
        here = quoted(idString->utf8());
    }
    RefPtr<Object> object = createObjectOfClass(className->utf8());
    if (!object) {
        fail(here + ": unknown class " + quoted(className->utf8()));
        return {};
    }
    // Recorded before any property is set, so objects made by its properties come after it in
    // m_made and cannot reuse its id; the value was checked to be a String above.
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
    // A list entry that is not a dictionary leaves all three pointers null and gets the same
    // message as an entry missing a field.
    auto* from = connection ? connection->objectForKey<String>("from") : nullptr;
    auto* outlet = connection ? connection->objectForKey<String>("outlet") : nullptr;
    auto* to = connection ? connection->objectForKey<String>("to") : nullptr;
    if (!from || !outlet || !to)
        return fail(std::string(where) + ": an outlet needs \"from\", \"outlet\" and \"to\"");
    // The owner may be an outlet's source, which is how it receives the file's objects, but not
    // its destination.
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
    // The owner is not accepted as a sending control, even if it is a Button.
    Object* sender = *from == ownerId ? nullptr : objectWithId(from->utf8());
    if (!sender)
        return fail(std::string(where) + ": no control " + quoted(from->utf8()));
    Object* target = objectWithId(to->utf8());
    if (!target)
        return fail(std::string(where) + ": no object " + quoted(to->utf8()));
    // Checking now makes a misspelt selector fail the load; the closure below looks the action up
    // again by name each time it is sent.
    if (!target->actionNamed(action->utf8()))
        return fail(std::string(where) + ": " + quoted(to->utf8()) + " has no action " + quoted(action->utf8()));
    auto* button = dynamic_cast<Button*>(sender);
    if (!button)
        return fail(std::string(where) + ": " + quoted(from->utf8()) + " sends no actions");

    // The control does not keep its target alive: the target is held
    // weakly and its method looked up when the action is sent.
    button->addTouchUpInsideAction([weakTarget = WeakPtr<Object>(*target), selector = std::string(action->utf8())](Button& control) {
        // A target that has gone away, or that no longer has the action, makes the tap do nothing.
        if (RefPtr<Object> current = weakTarget.get()) {
            if (auto method = current->actionNamed(selector))
                method(control);
        }
    });
    return true;
}

// Outlets and actions refer to ids that exist only once every object is made, and awakeFromNib
// runs after every connection is in place.
InterfaceFileResult Loader::load(std::string_view bytes)
{
    RefPtr<Error> decodeError;
    // The decoder expects '{' at the very first byte, so a file that starts with whitespace does
    // not decode.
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
        // Once an error is set no section is read; this also keeps a null document from being
        // used, because a failed decode always sets m_error first.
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
            // Only entries of the file's own list become top-level objects; objects made by
            // properties appear only in m_made.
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
    // On failure the made objects are released with the Loader, not awakened, and connections
    // already made are not undone.
    if (!m_error.empty()) {
        result.error = "interface file " + quoted(m_fileName) + ": " + m_error;
        log(result.error);
        return result;
    }
    // m_made holds each object before those its properties made, so parents are awakened first.
    for (auto& object : m_made)
        object->awakeFromNib();
    result.topLevelObjects = std::move(topLevel);
    return result;
}

} // namespace

InterfaceFileResult loadInterfaceFileFromData(std::string_view data, std::string_view name, const Bundle& bundle, Object& owner)
{
    // call_once runs the registration once per process and makes concurrent first loads wait for
    // it, so createObjectOfClass sees the platform classes.
    static std::once_flag platformClasses;
    std::call_once(platformClasses, registerPlatformClasses);
    return Loader(name, bundle, owner).load(data);
}

InterfaceFileResult loadInterfaceFile(std::string_view name, const Bundle& bundle, Object& owner)
{
    // A missing resource and a file that cannot be read get the same "not found" message.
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
    // The closure holds its own reference to the bundle for when the view is first asked for; Ref
    // needs a non-const object, hence the const_cast. The result is discarded, because
    // loadInterfaceFile already logs any failure.
    controller.setViewLoader([name = std::move(name), bundle = Ref<Bundle>(const_cast<Bundle&>(bundle))](ViewController& owner) {
        loadInterfaceFile(name, bundle, owner);
    });
}

} // namespace platform
