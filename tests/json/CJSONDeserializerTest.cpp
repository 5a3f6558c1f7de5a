/*
 * Checks the deserializer end to end by decoding byte buffers and re-encoding the result with the
 * compact serializer, so every expectation is written as serializer output. The tests cover the
 * lenient rules for objects and arrays, round trips of values that plain text could lose, numeric
 * edge cases, the two top-level entry points with their error domains, and use of results across
 * threads. deserializeAsDictionary needs an object at the very first byte, while deserialize skips
 * leading whitespace and accepts any value.
 */
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Number;
using platform::RefPtr;
using platform::Value;

using namespace zapri::json;

namespace {

RefPtr<Data> bytes(std::string_view text)
{
    return Data::create(text);
}

// Output key order follows the dictionary's own order, so expected texts also check member order.
std::string encode(const Value& value)
{
    return std::string(CJSONSerializer::serializer().serializeObject(value)->utf8());
}

} // namespace

TEST(CJSONDeserializer, DecodesDocumentsWithTheLeniencies)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        { R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})", R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})" },
        { "{ \"a\" :\t1 ,\n\"b\" : 2 , }", R"({"a":1,"b":2})" }, // trailing comma
        { R"({"a":[1,2,],"b":[ ]})", R"({"a":[1,2],"b":[]})" },
        { R"({"a":})", "{}" }, // a member without a value leaves its key out
        { R"({"a":,"b":2})", R"({"b":2})" },
        { R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})" }, // the last value, the first place
        { R"({"a":1,"a":,"b":2,"a":4})", R"({"b":2,"a":4})" }, // removed, then set again
        { R"({"n":10,"m":-0.5e-3,"z":00012})", R"({"n":10,"m":-0.0005,"z":12})" },
        { R"({"a":1} trailing bytes [)", R"({"a":1})" },
        { "{\"raw\":\"line\nfeed\"}", R"({"raw":"line\nfeed"})" },
    };
    // The rows show the leniencies. A comma before a closing brace or bracket is ignored. A key
    // followed directly by ',' or '}' is dropped and removes any earlier value for that key. A
    // repeated key keeps its first position with the last value unless it was removed in between.
    // Leading zeros, trailing bytes after the object and a raw line feed inside a string are all
    // accepted.
    for (auto& c : cases) {
        RefPtr<Error> error;
        auto dictionary = CJSONDeserializer::deserializer().deserializeAsDictionary(bytes(c.input), &error);
        ASSERT_TRUE(dictionary) << c.input << " " << (error ? error->localizedDescription() : "");
        // A successful decode leaves the error slot at null.
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(encode(*dictionary), c.expected) << c.input;
    }
}

TEST(CJSONDeserializer, TextThatTheSerializerWritesReadsBackTheSame)
{
    // Values that plain UTF-8 and integer text could lose: negative zero and
    // lone surrogates, in values and keys.
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        { "[-0,-0.0,0,-0e5]", "[-0,-0,0,-0]" },
        { R"(["\ud83dx","\uDE00\uD83D","\ud83d\u0041","\ud83d\ude00"])", "[\"\\uD83Dx\",\"\\uDE00\\uD83D\",\"\\uD83DA\",\"\xf0\x9f\x98\x80\"]" },
        { R"({"\udc00":"a long text before the lone unit \udbff"})", R"({"\uDC00":"a long text before the lone unit \uDBFF"})" },
    };
    auto deserializer = CJSONDeserializer::deserializer();
    for (auto& c : cases) {
        auto value = deserializer.deserialize(bytes(c.input));
        ASSERT_TRUE(value) << c.input;
        std::string text = encode(*value);
        EXPECT_EQ(text, c.expected) << c.input;
        auto again = deserializer.deserialize(bytes(text));
        ASSERT_TRUE(again) << text;
        // Decoding the encoded text must give an equal value and the same text again, so one pass
        // already reaches a stable form.
        EXPECT_TRUE(again->isEqual(*value)) << text;
        EXPECT_EQ(encode(*again), text);
    }
    // Round-trips [-0,0] and reads the sign bits directly: the first element must stay negative
    // and the second positive.
    auto zeros = deserializer.deserialize(bytes(encode(*deserializer.deserialize(bytes("[-0,0]")))));
    EXPECT_TRUE(std::signbit(downcast<Number>(downcast<Array>(*zeros)[0]).doubleValue()));
    EXPECT_FALSE(std::signbit(downcast<Number>(downcast<Array>(*zeros)[1]).doubleValue()));
}

TEST(CJSONDeserializer, LongFractionBeforeALargeExponent)
{
    // 0.(999,999 zeros)1e1000004 is 1e4: the exponent outweighs the zeros.
    std::string document = "[0." + std::string(999999, '0') + "1e1000004]";
    RefPtr<Error> error;
    auto value = CJSONDeserializer::deserializer().deserialize(bytes(document), &error);
    ASSERT_TRUE(value) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(encode(*value), "[10000]");
}

TEST(CJSONDeserializer, LargeObjectsKeepLastValuesAndOrder)
{
    // Objects above the small-object path use a hash table for repeated keys.
    std::string document = "{";
    std::string expected = "{";
    // Builds k0 to k39 with values equal to their index. The expected text lists only k0 to k38,
    // with k7 as 700.
    for (int i = 0; i < 40; ++i) {
        document += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        if (i < 39)
            expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i == 7 ? 700 : i) + (i == 38 ? "" : ",");
    }
    // Repeating k7 keeps its position 7 with the new value, and giving k39 no value removes it,
    // the same rules as for small objects.
    document += "\"k7\":700,\"k39\":}";
    expected += "}";
    auto dictionary = CJSONDeserializer::deserializer().deserializeAsDictionary(bytes(document));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(encode(*dictionary), expected);
}

TEST(CJSONDeserializer, TopLevelRules)
{
    auto deserializer = CJSONDeserializer::deserializer();
    struct Case {
        const char* input;
        int dictionaryCode; // 0: decodes as a dictionary
        const char* anyValue; // what deserialize() gives; null: nothing
    } cases[] = {
        { " {\"a\":1}", -1, R"({"a":1})" }, // leading space: only the older entry point skips it
        { "\n{}", -1, "{}" },
        { "[1,2]", -1, "[1,2]" },
        { "\"text\"", -1, "\"text\"" },
        { "  ", -1, nullptr }, // no recognisable value
        { "\xef\xbb\xbf{}", -1, nullptr },
        { "{\"a\":'x'}", -4, nullptr },
    };
    // Every row fails deserializeAsDictionary. Leading whitespace, a non-object value, blank input
    // and a byte-order mark all give -1, and the single-quoted value gives -4.
    for (auto& c : cases) {
        RefPtr<Error> error;
        auto dictionary = deserializer.deserializeAsDictionary(bytes(c.input), &error);
        if (c.dictionaryCode) {
            EXPECT_EQ(dictionary, nullptr) << c.input;
            ASSERT_TRUE(error) << c.input;
            EXPECT_EQ(error->domain(), "CJSONScannerErrorDomain");
            EXPECT_EQ(error->code(), c.dictionaryCode) << c.input;
        }
        // Clearing the slot keeps the second call's result separate from the first.
        error = nullptr;
        auto value = deserializer.deserialize(bytes(c.input), &error);
        if (c.anyValue) {
            ASSERT_TRUE(value) << c.input;
            EXPECT_EQ(encode(*value), c.anyValue);
        } else {
            EXPECT_EQ(value, nullptr) << c.input;
            // deserialize reports an error only for a malformed value. Input with no recognisable
            // value gives null without any error.
            EXPECT_EQ(error != nullptr, c.dictionaryCode == -4) << c.input;
        }
    }
}

TEST(CJSONDeserializer, EmptyOrMissingBufferIsTheDeserializersOwnError)
{
    auto deserializer = CJSONDeserializer::deserializer();
    // Covers a null buffer and a zero-length one. Both are rejected before any scanning, in the
    // deserializer's own domain.
    for (RefPtr<Data> data : { RefPtr<Data>(), bytes("") }) {
        RefPtr<Error> error;
        EXPECT_EQ(deserializer.deserializeAsDictionary(data, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "CJSONDeserializerErrorDomain");
        EXPECT_EQ(error->code(), -1);
        EXPECT_EQ(error->userInfo(), nullptr);
        error = nullptr;
        EXPECT_EQ(deserializer.deserialize(data, &error), nullptr);
        // error is dereferenced without a check, so deserialize must fill the slot for these
        // inputs too.
        EXPECT_EQ(error->code(), -1);
        EXPECT_EQ(deserializer.deserializeAsDictionary(data), nullptr); // no slot: no error object
    }
}

TEST(CJSONDeserializer, ResultOutlivesTheScannerAndCrossesThreads)
{
    const std::string reply = R"({"text":"Tap here","6":"url","jsonp_url":"http://127.0.0.1/click?id=1",)"
                              R"("markup":{"v":[{"t":1,"f":[0,0,320,48]},{"t":2,"s":"caf\u00e9"}]}})";
    RefPtr<Dictionary> reference = CJSONDeserializer::deserializer().deserializeAsDictionary(bytes(reply));
    ASSERT_TRUE(reference);
    RefPtr<Value> results[4];
    std::vector<std::thread> threads;
    // Each of the four threads writes only its own slot, with its own deserializer, so the joins
    // below are the only synchronisation the test needs.
    for (auto& result : results)
        threads.emplace_back([&result, &reply] {
            for (int i = 0; i < 200; ++i)
                result = CJSONDeserializer::deserializer().deserializeAsDictionary(bytes(reply));
        });
    for (auto& thread : threads)
        thread.join();
    // Keep only a nested part; the rest of its document is released.
    RefPtr<Value> markup = reference->objectForKey("markup");
    reference = nullptr;
    for (auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_TRUE(downcast<Dictionary>(*result).objectForKey("markup")->isEqual(*markup));
    }
    EXPECT_EQ(encode(*markup), R"({"v":[{"t":1,"f":[0,0,320,48]},{"t":2,"s":"café"}]})");
}
