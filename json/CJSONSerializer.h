// Turns values into compact JSON text (no whitespace outside strings).
//
// Strings are written with backslash, double quote, slash, backspace, form
// feed, line feed, carriage return and tab escaped; every other character,
// other control characters and non-ASCII ones included, is written as it
// is. The one exception is an unpaired surrogate that the decoder kept in
// a string (its three-byte form ED A0..BF 80..BF, see CJSONScanner.h): it
// is written as its \u escape with upper-case digits ("\uD83D"), so the
// text reads back to the same string. One-byte numbers 0 and 1 (booleans
// among them) are false and true; negative zero is -0, which reads back
// with its sign; other numbers take their standard decimal text
// (platform::Number). Byte buffers are written as the UTF-8 text they hold.
//
// Failures raise a platform::Exception named GenericException, meant to be
// caught by the caller: "Cannot serialize data of type '<class>'" for a
// value of another kind (a date), and "Could not serialize object
// '<description>'" for a value that has no JSON text: a byte buffer that is
// not strict UTF-8 (surrogate forms included), an infinite or NaN number.
#pragma once

#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Number.h"
#include "platform/base/String.h"

#include <string>

namespace zapri::json {

class CJSONSerializer {
public:
    static CJSONSerializer serializer() { return {}; }

    platform::Ref<platform::String> serializeObject(const platform::Value&) const;
    platform::Ref<platform::String> serializeDictionary(const platform::Dictionary&) const;
    platform::Ref<platform::String> serializeArray(const platform::Array&) const;
    platform::Ref<platform::String> serializeString(const platform::String&) const;
    platform::Ref<platform::String> serializeNumber(const platform::Number&) const;
    platform::Ref<platform::String> serializeNull(const platform::Value&) const;

    // The same texts appended to a caller's buffer, without a string object.
    static void appendObject(std::string&, const platform::Value&);
    static void appendString(std::string&, std::string_view);
};

} // namespace zapri::json
