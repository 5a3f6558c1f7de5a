/*
 * Holds the shared behaviour of values: freeing a heap value when its count reaches zero, the
 * shared null object, the Data and Date factories, and the recursive description and deep-equality
 * walks. destroy switches on the kind so that each value is torn down through its concrete type
 * and released the way it was allocated. appendDescription and isEqual recurse into arrays and
 * dictionaries through downcast.
 */
#include "platform/base/Value.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Null.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"

#include <cstring>
#include <ctime>
#include <new>

namespace platform {

// Reached from deref only for values that are neither in an arena nor immortal. The switch picks
// the concrete type, since ~Value is a plain protected destructor.
void Value::destroy() const
{
    switch (m_kind) {
    case Kind::String:
        // Strings are built with placement new over operator new memory that includes their
        // trailing bytes, so they are ended with an explicit destructor call and operator delete.
        static_cast<const String*>(this)->destroyHeapString();
        return;
    case Kind::Data: {
        auto* data = static_cast<const Data*>(this);
        // Data shares that layout, so it is released the same way.
        data->~Data();
        ::operator delete(const_cast<Data*>(data));
        return;
    }
    case Kind::Number:
        delete static_cast<const Number*>(this);
        return;
    case Kind::Date:
        delete static_cast<const Date*>(this);
        return;
    case Kind::Array: {
        auto* array = static_cast<const Array*>(this);
        // The container's items are released before the container itself is deleted.
        array->releaseItems();
        delete static_cast<const MutableArray*>(array);
        return;
    }
    case Kind::Dictionary: {
        auto* dictionary = static_cast<const Dictionary*>(this);
        dictionary->releaseEntries();
        delete static_cast<const MutableDictionary*>(dictionary);
        return;
    }
    case Kind::Null:
        return; // immortal
    }
}

Null& Null::null()
{
    // Allocated once and never deleted, so the returned reference stays valid for the whole run.
    static Null* const shared = new Null;
    return *shared;
}

Ref<Data> Data::create(const void* bytes, size_t length)
{
    // The bytes follow the Data header in one block, which matches the explicit destructor call
    // and operator delete in destroy.
    void* memory = ::operator new(sizeof(Data) + length);
    auto* data = new (memory) Data(length);
    if (length)
        std::memcpy(reinterpret_cast<char*>(data + 1), bytes, length);
    // adoptRef takes over the count of 1 that the Value constructor starts with.
    return adoptRef(*data);
}

Ref<Date> Date::create(double secondsSince1970)
{
    return adoptRef(*new Date(secondsSince1970));
}

namespace {

void appendDescription(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "<null>";
        return;
    case Value::Kind::Number: {
        auto& number = downcast<Number>(value);
        // Booleans print as 1 or 0 rather than as their number text.
        out += number.isBoolean() ? (number.boolValue() ? "1" : "0") : number.stringValue();
        return;
    }
    case Value::Kind::String:
        out += downcast<String>(value).utf8();
        return;
    case Value::Kind::Array: {
        out += '(';
        bool first = true;
        // Items are joined by commas, for example (1, abc, <null>).
        for (Value* item : downcast<Array>(value)) {
            if (!first)
                out += ", ";
            first = false;
            appendDescription(out, *item);
        }
        out += ')';
        return;
    }
    case Value::Kind::Dictionary:
        out += '{';
        // Each entry ends with "; ", for example {a = 1; b = x; }.
        for (auto& entry : downcast<Dictionary>(value)) {
            out += entry.key->utf8();
            out += " = ";
            appendDescription(out, *entry.value);
            out += "; ";
        }
        out += '}';
        return;
    case Value::Kind::Data: {
        static const char digits[] = "0123456789abcdef";
        auto& data = downcast<Data>(value);
        out += '<';
        for (size_t i = 0; i < data.length(); ++i) {
            // A space follows every four bytes: bytes 01 02 03 04 05 print as <01020304 05>.
            if (i && !(i % 4))
                out += ' ';
            // The high nibble is written first, then the low nibble.
            out += digits[data.bytes()[i] >> 4];
            out += digits[data.bytes()[i] & 15];
        }
        out += '>';
        return;
    }
    case Value::Kind::Date: {
        // The cast drops any fractional seconds.
        std::time_t seconds = static_cast<std::time_t>(downcast<Date>(value).timeIntervalSince1970());
        std::tm utc {};
        gmtime_r(&seconds, &utc);
        char buffer[64];
        // A value of 0 prints as 1970-01-01 00:00:00 +0000.
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
        out += buffer;
        return;
    }
    }
}

} // namespace

std::string Value::description() const
{
    std::string out;
    appendDescription(out, *this);
    return out;
}

bool Value::isEqual(const Value& other) const
{
    // The identity check also makes a value equal to itself when its contents would not be, such
    // as a NaN number.
    if (this == &other)
        return true;
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Number:
        // Numbers compare by their double value, so the way a number is stored does not matter.
        return downcast<Number>(*this).doubleValue() == downcast<Number>(other).doubleValue();
    case Kind::String:
        return downcast<String>(*this) == downcast<String>(other);
    case Kind::Data:
        return downcast<Data>(*this).asStringView() == downcast<Data>(other).asStringView();
    case Kind::Date:
        return downcast<Date>(*this).timeIntervalSince1970() == downcast<Date>(other).timeIntervalSince1970();
    case Kind::Array: {
        auto& a = downcast<Array>(*this);
        auto& b = downcast<Array>(other);
        if (a.count() != b.count())
            return false;
        for (size_t i = 0; i < a.count(); ++i) {
            if (!a[i].isEqual(b[i]))
                return false;
        }
        return true;
    }
    case Kind::Dictionary: {
        auto& a = downcast<Dictionary>(*this);
        auto& b = downcast<Dictionary>(other);
        if (a.count() != b.count())
            return false;
        for (auto& entry : a) {
            // Order is ignored: each key of a is looked up in b by its text.
            Value* match = b.objectForKey(entry.key->utf8());
            if (!match || !entry.value->isEqual(*match))
                return false;
        }
        return true;
    }
    }
    // Reached only if m_kind holds a value that none of the cases lists.
    return false;
}

} // namespace platform
