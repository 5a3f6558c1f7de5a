// A number: a 64-bit floating-point value, remembering whether it was made
// as a boolean or as a one-byte (char-sized) value. Serializers write
// one-byte numbers 0 and 1 as false and true.
#pragma once

#include "platform/base/Value.h"

#include <string>

namespace platform {

class Number final : public Value {
public:
    static constexpr Kind kindValue = Kind::Number;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    enum class Storage : uint16_t {
        Double,
        OneByte,
        Boolean,
    };

    static Ref<Number> create(double);
    static Ref<Number> createOneByte(signed char);
    // The two shared boolean numbers.
    static Number& boolean(bool);
    static Number* createInArena(ValueArena&, double);

    double doubleValue() const { return m_value; }
    // The value truncated toward zero, saturated at the type's limits.
    int intValue() const;
    int64_t longLongValue() const;
    bool boolValue() const { return m_value != 0; }

    Storage storage() const { return static_cast<Storage>(m_subtype); }
    bool isBoolean() const { return storage() == Storage::Boolean; }
    // Booleans are one-byte values too.
    bool isOneByte() const { return storage() != Storage::Double; }

    // The standard decimal text: integral values without a fraction ("10",
    // "-3"), others in the shortest form that reads back to the same double.
    std::string stringValue() const;

private:
    friend class Value;
    Number(uint8_t flags, ValueArena* arena, double value, Storage storage)
        : Value(kindValue, flags, arena)
        , m_value(value)
    {
        m_subtype = static_cast<uint16_t>(storage);
    }

    double m_value;
};

// Appends the standard decimal text of a double (see Number::stringValue).
// Returns false for infinities and NaN, which have no such text.
bool appendNumberText(std::string&, double);

} // namespace platform
