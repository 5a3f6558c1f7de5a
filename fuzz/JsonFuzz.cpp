// libFuzzer entry for the JSON codec.
//
// Every input goes through both decoding entry points. Besides the
// sanitizers' own checks, these properties must hold (a violation prints
// what broke and traps):
//   - deserializeAsDictionary gives exactly one of a dictionary and an error;
//   - deserialize never gives both a value and an error;
//   - a decoded value that has JSON text (the serializer raises
//     platform::Exception for infinite numbers, which huge literals such as
//     1e999 decode to) reads back with deserialize, without error, as an
//     equal value whose numbers also keep their signs (isEqual takes -0 and
//     0 as equal) and whose strings keep their bytes (lone surrogates
//     included), and that value is written as the very same text;
//   - serializeObject and appendObject write the same text.
//
// Run from the repository root, with a scratch directory first so that new
// inputs do not land among the checked-in seeds:
//   build-fuzz/fuzz/json_fuzz -max_len=4096 /tmp/json-fuzz-work fuzz/corpus
// (fuzz/json.dict can be added with -dict=fuzz/json.dict).

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Ref.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Ref;
using platform::RefPtr;
using platform::Value;
using zapri::json::CJSONDeserializer;
using zapri::json::CJSONSerializer;

// Texts in messages may hold any byte (NUL included); show them escaped.
std::string printable(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

[[noreturn]] void violated(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "json_fuzz: invariant violated: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "json_fuzz: %s\n", printable(detail).c_str());
    __builtin_trap();
}

std::string describe(const RefPtr<Error>& error)
{
    if (!error)
        return "no error";
    return std::string(error->domain().utf8()) + " " + std::to_string(error->code());
}

// Whether the numbers of two values that are isEqual also have the same
// signs, so that negative zero is not lost on the way.
bool sameSigns(const Value& a, const Value& b)
{
    switch (a.kind()) {
    case Value::Kind::Number:
        return std::signbit(downcast<platform::Number>(a).doubleValue()) == std::signbit(downcast<platform::Number>(b).doubleValue());
    case Value::Kind::Array: {
        auto& first = downcast<platform::Array>(a);
        auto& second = downcast<platform::Array>(b);
        for (size_t i = 0; i < first.count(); ++i) {
            if (!sameSigns(first[i], second[i]))
                return false;
        }
        return true;
    }
    case Value::Kind::Dictionary:
        for (auto& entry : downcast<Dictionary>(a)) {
            if (!sameSigns(*entry.value, *downcast<Dictionary>(b).objectForKey(entry.key->utf8())))
                return false;
        }
        return true;
    default:
        return true;
    }
}

void checkRoundTrip(const Value& value)
{
    std::string text;
    try {
        CJSONSerializer::appendObject(text, value);
    } catch (const platform::Exception&) {
        return; // no JSON text for this value (an infinite number)
    }

    try {
        Ref<platform::String> viaObject = CJSONSerializer::serializer().serializeObject(value);
        if (viaObject->utf8() != text)
            violated("serializeObject and appendObject differ", text);
    } catch (const platform::Exception& exception) {
        violated("serializeObject raised where appendObject did not", exception.reason());
    }

    // A top-level string that starts with U+0000 is written with NUL as its
    // second byte; the decoder's encoding detection then takes the text for
    // little-endian UTF-16 or UTF-32, as it must. Such text cannot read back.
    if (text.size() >= 4 && !text[1] && !text[3])
        return;

    RefPtr<Error> error;
    RefPtr<Value> again = CJSONDeserializer::deserializer().deserialize(RefPtr<Data>(Data::create(text)), &error);
    if (!again || error)
        violated("serialized text does not decode", describe(error) + " for: " + text);
    if (!again->isEqual(value))
        violated("decoded text is not equal to the value it was written from", text);
    if (!sameSigns(value, *again))
        violated("a number lost its sign on the way through the text", text);

    std::string textAgain;
    try {
        CJSONSerializer::appendObject(textAgain, *again);
    } catch (const platform::Exception& exception) {
        violated("re-decoded value does not serialize", exception.reason());
    }
    if (textAgain != text)
        violated("re-decoded value serializes differently", text + "  vs  " + textAgain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    RefPtr<Data> data = Data::create(bytes, size);
    CJSONDeserializer deserializer = CJSONDeserializer::deserializer();

    {
        RefPtr<Error> error;
        RefPtr<Dictionary> dictionary = deserializer.deserializeAsDictionary(data, &error);
        if (!dictionary == !error)
            violated(dictionary ? "deserializeAsDictionary gave a dictionary and an error" : "deserializeAsDictionary gave neither dictionary nor error");
        if (dictionary)
            checkRoundTrip(*dictionary);
    }

    {
        RefPtr<Error> error;
        RefPtr<Value> value = deserializer.deserialize(data, &error);
        if (value && error)
            violated("deserialize gave a value and an error", describe(error));
        if (value)
            checkRoundTrip(*value);
    }

    return 0;
}
