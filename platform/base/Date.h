// A point in time, as seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include "platform/base/Value.h"

namespace platform {

class Date final : public Value {
public:
    static constexpr Kind kindValue = Kind::Date;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    static Ref<Date> create(double secondsSince1970);

    double timeIntervalSince1970() const { return m_seconds; }
    // Positive when this date is the later one: 100 seconds minus 40 seconds gives 60.
    double timeIntervalSinceDate(const Date& other) const { return m_seconds - other.m_seconds; }

private:
    friend class Value;
    // Explicit, so a bare double never converts to a Date; negative seconds stand for times before
    // 1970.
    explicit Date(double seconds)
        : Value(kindValue, 0)
        , m_seconds(seconds)
    {
    }
    double m_seconds;
};

} // namespace platform
