/*
 * Tests reading property lists in XML, binary, UTF-16 XML and old-style text, writing XML that
 * reads back equal, and refusing malformed, too deeply nested or self-referring input. Binary
 * cases come from libplist, or are built by hand with binaryDocument and binaryArray to get bytes
 * libplist will not write. describe turns a parse into its description text, or "null" on failure,
 * so each case can be checked against one string.
 */
#include "platform/system/PropertyList.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Null.h"
#include "platform/base/Number.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace platform;

namespace {

std::string describe(std::string_view document)
{
    auto value = propertyListFromData(document);
    // "null" is the sign of a failed parse; nothing a case reads successfully describes as that
    // word.
    return value ? value->description() : "null";
}

// A binary document whose objects are given as their encoded bytes, with
// 4-byte offsets and object references.
std::string binaryDocument(const std::vector<std::string>& objects, uint64_t topObject = 0)
{
    // Writes the low `size` bytes of value, most significant first.
    auto append = [](std::string& out, uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            out += char(value >> (8 * i));
    };
    std::string document = "bplist00";
    std::string offsets;
    for (auto& object : objects) {
        // Each offset is where the object begins, counted from the start of the document, header
        // included.
        append(offsets, document.size(), 4);
        document += object;
    }
    uint64_t offsetTable = document.size();
    document += offsets;
    // Six zero bytes, then the sizes of offsets and references, both 4 to match the offsets
    // written above and the references in binaryArray.
    document += std::string(6, '\0') + "\x04\x04";
    // Object count, top object index and offset-table position follow as 8-byte big-endian values.
    append(document, objects.size(), 8);
    append(document, topObject, 8);
    append(document, offsetTable, 8);
    return document;
}

// An array object (at most 14 items) referring to the given objects.
std::string binaryArray(std::initializer_list<uint32_t> items)
{
    // The item count goes in the low four bits of the marker, so 15 or more items would change the
    // marker's high bits.
    std::string object(1, char(0xA0 | items.size()));
    for (uint32_t item : items)
        object += std::string { char(item >> 24), char(item >> 16), char(item >> 8), char(item) };
    return object;
}

} // namespace

TEST(PropertyList, ReadsXMLDocuments)
{
    auto value = propertyListFromData("\xEF\xBB\xBF\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                      "<plist version=\"1.0\"><dict>\n"
                                      "<key>zeta</key><string>caf\xC3\xA9 &amp; &lt;tea&gt;</string>\n"
                                      "<key>alpha</key><integer>-5</integer>\n"
                                      "<key>real</key><real>2.5</real>\n"
                                      "<key>yes</key><true/><key>no</key><false/>\n"
                                      "<key>date</key><date>2001-01-02T00:00:00Z</date>\n"
                                      "<key>data</key><data>AP8B</data>\n"
                                      "<key>list</key><array><integer>1</integer><string>two</string><array/></array>\n"
                                      "<key>nested</key><dict><key>x</key><string>y</string></dict>\n"
                                      "</dict></plist>\n");
    ASSERT_TRUE(value);
    // Keys keep document order rather than being sorted, entities are decoded, and the data
    // element shows as its bytes in hex.
    EXPECT_EQ(value->description(), "{zeta = caf\xC3\xA9 & <tea>; alpha = -5; real = 2.5; yes = 1; no = 0; date = 2001-01-02 00:00:00 +0000; "
                                    "data = <00ff01>; list = (1, two, ()); nested = {x = y; }; }");
    auto& dictionary = downcast<Dictionary>(*value);
    EXPECT_TRUE(dictionary.objectForKey<Number>("yes")->isBoolean());
    EXPECT_FALSE(dictionary.objectForKey<Number>("alpha")->isBoolean());
    // 2001-01-02 is one day, 86400 seconds, after 2001-01-01, which is 978307200 seconds after
    // 1970.
    EXPECT_EQ(dictionary.objectForKey<Date>("date")->timeIntervalSince1970(), 978307200 + 86400);
}

TEST(PropertyList, ReadsBinaryDocuments)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "text", plist_new_string("\xE2\x82\xAC uro"));
    // The bit pattern of -42 is stored, and the expected text shows it read back as a signed -42.
    plist_dict_set_item(root, "count", plist_new_uint(uint64_t(int64_t(-42))));
    plist_dict_set_item(root, "ratio", plist_new_real(0.25));
    plist_dict_set_item(root, "flag", plist_new_bool(1));
    plist_dict_set_item(root, "bytes", plist_new_data("\x01\x02\x03\x04\x05", 5));
    // libplist counts date seconds from 2001, so subtracting 978307200 yields Unix time
    // 1000000000; 500000 microseconds add the 0.5 checked below.
    plist_dict_set_item(root, "when", plist_new_date(-978307200 + 1000000000, 500000));
    plist_dict_set_item(root, "uid", plist_new_uid(7));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("a"));
    plist_array_append_item(list, plist_new_string("a"));
    plist_dict_set_item(root, "list", list);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    std::string document(bytes, length);
    plist_to_bin_free(bytes);

    auto value = propertyListFromData(document);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->description(), "{text = \xE2\x82\xAC uro; count = -42; ratio = 0.25; flag = 1; bytes = <01020304 05>; "
                                    "when = 2001-09-09 01:46:40 +0000; uid = 7; list = (a, a); }");
    EXPECT_EQ(downcast<Dictionary>(*value).objectForKey<Date>("when")->timeIntervalSince1970(), 1000000000.5);

    // Dropping the last byte breaks the trailer, so the whole document fails.
    EXPECT_EQ(describe(document.substr(0, document.size() - 1)), "null");
    EXPECT_EQ(describe(binaryDocument({ "\x52\xFF\xFE" })), "null"); // a string that is not UTF-8
}

TEST(PropertyList, ReadsBinaryKeysOnlyWhenTheyAreStringsWithoutNUL)
{
    using namespace std::string_literals;
    // A dictionary whose one key is object 1 and whose value is true. Keys
    // are written as their object: marker (type and count), then content.
    std::string dictionary = "\xD1\0\0\0\x01\0\0\0\x02"s;
    struct Case {
        std::string key;
        std::string_view expected;
    } cases[] = {
        { "\122ab", "{ab = 1; }" }, // 0x52: two ASCII characters
        { "\x62\0a\0\xE9"s, "{a\xC3\xA9 = 1; }" }, // UTF-16
        { "\123a\0b"s, "null" },
        { "\x62\0a\0\0"s, "null" },
        { "\x10\x05", "null" }, // an integer
    };
    for (auto& test : cases)
        EXPECT_EQ(describe(binaryDocument({ dictionary, test.key, "\x09" })), test.expected) << test.key;
}

TEST(PropertyList, WritesXMLThatReadsBack)
{
    auto list = MutableArray::create();
    list->addObject(Number::create(3));
    list->addObject(Number::create(-7));
    list->addObject(Number::create(2.5));
    list->addObject(Number::boolean(true));
    list->addObject(Number::boolean(false));
    auto value = MutableDictionary::create();
    value->setObject(list, "numbers");
    value->setObject(String::create("caf\xC3\xA9 <&>"), "text");
    value->setObject(Data::create("\0\xFF", 2), "data");
    value->setObject(Date::create(1700000000), "date");
    value->setObject(MutableDictionary::create(), "empty");

    std::string xml = xmlDataFromPropertyList(value);
    // Integers, reals and booleans keep their own XML elements, and <, & and > in strings are
    // written as entities.
    for (std::string_view expected : { "<integer>3</integer>", "<integer>-7</integer>", "<real>2.5</real>", "<true/>", "<false/>", "&lt;&amp;&gt;" })
        EXPECT_NE(xml.find(expected), std::string::npos) << expected;
    auto readBack = propertyListFromData(xml);
    ASSERT_TRUE(readBack);
    EXPECT_TRUE(readBack->isEqual(value));
    EXPECT_EQ(readBack->description(), value->description()); // same key order
    // The fourth number was Number::boolean(true); reading back must keep it a boolean, not a
    // plain number.
    EXPECT_TRUE(downcast<Dictionary>(*readBack).objectForKey<Array>("numbers")->objectAtIndex(3).kind() == Value::Kind::Number);
    EXPECT_TRUE(downcast<Number>(downcast<Dictionary>(*readBack).objectForKey<Array>("numbers")->objectAtIndex(3)).isBoolean());

    // Property lists have no null.
    list->addObject(Null::null());
    // Adding a Null anywhere inside makes the whole value invalid, and writing it gives an empty
    // string.
    EXPECT_FALSE(isPropertyListValue(value));
    EXPECT_EQ(xmlDataFromPropertyList(value), "");
    EXPECT_EQ(xmlDataFromPropertyList(Null::null()), "");
}

TEST(PropertyList, TellsTheFormatsApart)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view document, expected;
    } cases[] = {
        { "\"a\" = \"b\";", "{a = b; }" }, // old-style text
        { "  <plist><array><string>b</string></array></plist>", "(b)" },
        { "\xFF\xFE<\0p\0l\0i\0s\0t\0>\0<\0t\0r\0u\0e\0/\0>\0<\0/\0p\0l\0i\0s\0t\0>\0"sv, "1" }, // UTF-16 XML
        { "<plist><dict>", "null" },
        { "<plist><string>x</plist>", "null" },
        { "<plist><string>\xFF</string></plist>", "null" },
        { "<plist><string>a\0b</string></plist>"sv, "null" },
        { "bplist00", "null" },
        { "bplist00\x01\x02\x03", "null" },
        { "bplist00 (a, b)", "null" },
    };
    for (auto& test : cases)
        EXPECT_EQ(describe(test.document), test.expected) << test.document;
}

TEST(PropertyList, RefusesDeepNestingAndExpandingReferences)
{
    auto nested = [](int depth, std::string_view open, std::string_view close, std::string_view inner = {}) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // 100 nested arrays read; 100000 are refused, whether arrays or dictionaries.
    EXPECT_NE(propertyListFromData("<plist>" + nested(100, "<array>", "</array>") + "</plist>"), nullptr);
    EXPECT_EQ(propertyListFromData("<plist>" + nested(100000, "<array>", "</array>") + "</plist>"), nullptr);
    EXPECT_EQ(propertyListFromData("<plist>" + nested(100000, "<dict><key>k</key>", "</dict>", "<true/>") + "</plist>"), nullptr);

    // Each array holds the next one.
    auto chain = [](uint32_t length, int referencesEach) {
        std::vector<std::string> objects;
        // Object i refers only to object i + 1, and the last object is an empty array, so there is
        // no cycle.
        for (uint32_t i = 0; i + 1 < length; ++i)
            objects.push_back(referencesEach == 1 ? binaryArray({ i + 1 }) : binaryArray({ i + 1, i + 1 }));
        objects.push_back(binaryArray({}));
        return binaryDocument(objects);
    };
    EXPECT_NE(propertyListFromData(chain(100, 1)), nullptr);
    // A chain of 100000 is refused, like deep XML nesting.
    EXPECT_EQ(propertyListFromData(chain(100000, 1)), nullptr);
    // Two references to the next array: ten levels expand to 2047 nodes,
    // sixty levels would be more than 10^18.
    auto expanded = propertyListFromData(chain(11, 2));
    ASSERT_TRUE(expanded);
    // The top array holds two references to the next level, so its count is 2.
    EXPECT_EQ(downcast<Array>(*expanded).count(), 2u);
    EXPECT_EQ(propertyListFromData(chain(60, 2)), nullptr);
    // An array inside itself.
    EXPECT_EQ(propertyListFromData(binaryDocument({ binaryArray({ 1 }), binaryArray({ 0 }) })), nullptr);
}
