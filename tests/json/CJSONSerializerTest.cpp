#include "json/CJSONSerializer.h"

#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Exception.h"
#include "platform/base/Null.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using zapri::json::CJSONSerializer;

namespace {
std::string encode(const Value& value)
{
    return std::string(CJSONSerializer::serializer().serializeObject(value)->utf8());
}
} // namespace

TEST(CJSONSerializer, CompactContainersInTheirOwnOrder)
{
    auto dictionary = MutableDictionary::create();
    dictionary->setObject(Array::create({ String::create("one"), String::create("two") }), "list");
    dictionary->setObject(MutableDictionary::create(), "empty");
    dictionary->setObject(Array::create(), "none");
    dictionary->setObject(Null::null(), "nothing");
    dictionary->setObject(Number::create(-3), "a");
    // Keys come out in insertion order, not sorted, and empty containers are written as {} and [].
    EXPECT_EQ(CJSONSerializer::serializer().serializeDictionary(*dictionary)->utf8(),
        R"({"list":["one","two"],"empty":{},"none":[],"nothing":null,"a":-3})");

    Ref<Value> same = String::create("x");
    // The same object appearing three times is written in full each time.
    EXPECT_EQ(CJSONSerializer::serializer().serializeArray(*Array::create({ same, same, same }))->utf8(), R"(["x","x","x"])");
    EXPECT_EQ(CJSONSerializer::serializer().serializeNull(Null::null())->utf8(), "null");
}

TEST(CJSONSerializer, StringEscapes)
{
    struct Case {
        std::string_view text;
        std::string_view json;
    } cases[] = {
        { "a/b", R"("a\/b")" },
        { "back\\n", R"("back\\n")" }, // a backslash then n, not a line feed
        { "\r\n", R"("\r\n")" },
        { "say \"hi\"\t\b\f", R"("say \"hi\"\t\b\f")" },
        { std::string_view("\x01\x0b\x1f\0", 4), std::string_view("\"\x01\x0b\x1f\0\"", 6) }, // other controls unchanged
        { "caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"" }, // no \u escapes
        { "a long text of more than sixteen bytes / with a slash in the middle\\", R"("a long text of more than sixteen bytes \/ with a slash in the middle\\")" },
        // Lone surrogates that the decoder kept are written as their escapes;
        // other characters with the same lead byte stay as they are.
        { "\xed\xa0\xbd", R"("\uD83D")" },
        { "x\xed\xa0\x80\xed\xbf\xbfy", R"("x\uD800\uDFFFy")" },
        { "\xed\x9f\xbf \xed\x95\x9c", "\"\xed\x9f\xbf \xed\x95\x9c\"" }, // U+D7FF, U+D55C
        { "sixteen bytes of text \xed\x95\x9c and then a lone unit \xed\xb3\xbf/",
            "\"sixteen bytes of text \xed\x95\x9c and then a lone unit \\uDCFF\\/\"" },
        { "cut \xed\xa0", "\"cut \xed\xa0\"" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(CJSONSerializer::serializer().serializeString(*String::create(c.text))->utf8(), c.json) << c.json;
    }
}

TEST(CJSONSerializer, Numbers)
{
    EXPECT_EQ(encode(Number::boolean(true)), "true");
    EXPECT_EQ(encode(Number::boolean(false)), "false");
    EXPECT_EQ(encode(Number::create(1)), "1"); // not a one-byte value
    // A one-byte 1 or 0 is written as true or false, while other one-byte values and numbers from
    // create are written as numbers.
    EXPECT_EQ(encode(Number::createOneByte(1)), "true");
    EXPECT_EQ(encode(Number::createOneByte(0)), "false");
    EXPECT_EQ(encode(Number::createOneByte(7)), "7");
    EXPECT_EQ(encode(Number::create(10)), "10");
    EXPECT_EQ(encode(Number::create(2.5)), "2.5");
    // Doubles are written in short form: integral values have no fraction and 1e300 uses an
    // exponent.
    EXPECT_EQ(encode(Number::create(1e300)), "1e300");
    EXPECT_EQ(encode(Number::create(-0.0)), "-0"); // the sign survives
    EXPECT_EQ(encode(Number::create(0.0)), "0");
}

TEST(CJSONSerializer, ByteBuffersAreTheirText)
{
    // A Data buffer is written as a JSON string of its bytes, with the same escaping as strings.
    EXPECT_EQ(encode(Data::create("a\"b")), R"("a\"b")");
}

TEST(CJSONSerializer, GenericFailures)
{
    struct Case {
        Ref<Value> value;
        const char* message;
    } cases[] = {
        { Date::create(0), "Cannot serialize data of type 'Date'" },
        { Data::create("\xff\xfe", 2), "Could not serialize object '<fffe>'" },
        { Data::create("\xed\xa0\x80", 3), "Could not serialize object '<eda080>'" }, // strict UTF-8 only
        { Number::create(INFINITY), "Could not serialize object 'inf'" },
    };
    // Each failing value sits second in an array inside a dictionary. A Date is an unsupported
    // type, while invalid UTF-8 bytes, including surrogate forms that strings accept, and infinity
    // fail with their description quoted. The exception must escape from the nested call.
    for (auto& c : cases) {
        // A failure deep inside ends the whole serialization.
        auto outer = MutableDictionary::create();
        outer->setObject(Array::create({ Number::create(1), c.value }), "deep");
        try {
            encode(outer);
            // Reached only when no exception was thrown, which counts as a failure.
            ADD_FAILURE() << c.message;
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), "GenericException");
            EXPECT_EQ(exception.reason(), c.message);
        }
    }
}
