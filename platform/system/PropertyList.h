// Property lists: trees of dictionaries, arrays, strings, numbers, booleans,
// dates and data, read from binary, XML and old-style text documents and
// written as XML.
#pragma once

#include "platform/base/Value.h"

#include <string>
#include <string_view>

namespace platform {

// The value of a property list document: binary ("bplist00"), XML (the
// first non-blank character is '<'), or else old-style text (see
// StringsFileParser.h). Text may be UTF-8, or UTF-16 with a byte-order mark.
// Null when the document is malformed, holds a string that is not valid
// UTF-8, or nests containers more than 512 deep. Dictionaries keep the
// document's key order; integers, reals and UIDs become numbers.
RefPtr<Value> propertyListFromData(std::string_view bytes);

// Whether the value can be written as a property list: it holds no null.
bool isPropertyListValue(const Value&);

// The XML document of a value: integral numbers as <integer>, others as
// <real>, booleans as <true/> or <false/>. Empty when the value is not a
// property list value. Strings end at their first NUL character.
std::string xmlDataFromPropertyList(const Value&);

} // namespace platform
