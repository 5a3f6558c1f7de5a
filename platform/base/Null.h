// The shared null object, standing for JSON null and for "no value" inside
// collections.
#pragma once

#include "platform/base/Value.h"

namespace platform {

class Null final : public Value {
public:
    static constexpr Kind kindValue = Kind::Null;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    static Null& null();

private:
    Null()
        : Value(kindValue, Immortal)
    {
    }
};

} // namespace platform
