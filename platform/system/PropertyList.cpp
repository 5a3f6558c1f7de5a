/*
 * Converts between property lists and Value trees through libplist. propertyListFromData
 * recognises binary input by its magic and XML by a leading '<' after whitespace, and hands
 * anything else to the old-style parser. Before libplist sees binary or XML input, non-recursive
 * scans bound the nesting depth and, for binary, the size of the tree once shared objects are
 * copied per reference. valueFromPlist and plistFromValue then walk the trees recursively with
 * their own depth limit, and either one fails as a whole, returning null, when any node cannot be
 * converted.
 */
#include "platform/system/PropertyList.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Number.h"
#include "platform/system/StringsFileParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <vector>

namespace platform {

namespace {

// The deepest container nesting accepted, enforced by both pre-scans and by both recursive
// conversions.
constexpr unsigned maximumNesting = 512;
// Property list dates count from 2001-01-01 00:00:00 UTC.
constexpr double referenceDateSince1970 = 978307200;

// Frees a whole libplist tree, so a partly built container is released when a conversion gives up.
struct PlistDeleter {
    void operator()(void* plist) const { plist_free(plist); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Reads size bytes, most significant first; callers keep size at 8 or less. For bytes 01 02 with
// size 2 the result is 0x0102, or 258.
uint64_t readBigEndian(const uint8_t* bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// libplist reads nested containers recursively, so a document nesting them
// deeply enough overflows the stack. These checks walk the document first,
// without recursion, and refuse one nesting more than maximumNesting deep.

// A binary document can also refer to one object from many containers, and
// libplist makes a copy for each reference: a few kilobytes of doubly
// referred arrays would expand to billions of nodes. The check refuses a
// document whose expanded tree has more than maximumExpandedObjects nodes.
bool binaryDocumentIsBounded(std::string_view document)
{
    // 2^20, or 1,048,576 nodes, counting every copy of a shared object.
    constexpr uint32_t maximumExpandedObjects = 1 << 20;
    constexpr size_t headerSize = 8;
    constexpr size_t trailerSize = 32;
    // Anything shorter than the 8-byte magic header plus the 32-byte trailer cannot hold a
    // document.
    if (document.size() < headerSize + trailerSize)
        return false;
    auto* bytes = reinterpret_cast<const uint8_t*>(document.data());
    const uint8_t* trailer = bytes + document.size() - trailerSize;
    // In the trailer, byte 6 is the width of each offset-table entry and byte 7 the width of each
    // object reference; the next three 8-byte big-endian fields are the object count, the top
    // object's index and the offset table's position.
    size_t offsetSize = trailer[6];
    size_t referenceSize = trailer[7];
    uint64_t objectCount = readBigEndian(trailer + 8, 8);
    uint64_t topObject = readBigEndian(trailer + 16, 8);
    uint64_t offsetTable = readBigEndian(trailer + 24, 8);
    uint64_t objectsEnd = document.size() - trailerSize;
    if (!offsetSize || offsetSize > 8 || !referenceSize || referenceSize > 8)
        return false;
    // The offset table must start after the header and before the trailer and must hold
    // objectCount entries; this also bounds objectCount by the document size, which bounds the
    // per-object vectors below.
    if (offsetTable < headerSize || offsetTable >= objectsEnd || (objectsEnd - offsetTable) / offsetSize < objectCount)
        return false;
    if (topObject >= objectCount)
        return false;
    // From here on, every object must lie before the offset table.
    objectsEnd = offsetTable;

    // An object's type, the count in its marker and where its content
    // starts.
    struct ObjectHeader {
        unsigned type;
        uint64_t count;
        uint64_t contentOffset;
    };
    constexpr unsigned asciiStringType = 0x5, utf16StringType = 0x6, arrayType = 0xA, setType = 0xC, dictionaryType = 0xD;
    // Decodes an object's marker byte: the high nibble is the type and the low nibble the count.
    // Marker 0xA3 is an array of 3. A low nibble of 0xF means an integer object follows with the
    // count, so 0x5F 0x10 0x14 is an ASCII string of 20 characters whose content starts after
    // those three bytes.
    auto header = [&](uint64_t object) -> std::optional<ObjectHeader> {
        uint64_t offset = readBigEndian(bytes + offsetTable + object * offsetSize, offsetSize);
        // An offset that points into the header, the offset table or the trailer is refused.
        if (offset < headerSize || offset >= objectsEnd)
            return std::nullopt;
        ObjectHeader header { unsigned(bytes[offset] >> 4), uint64_t(bytes[offset] & 0xF), offset + 1 };
        if (header.count == 0xF) {
            // The count follows as an integer object.
            uint64_t position = header.contentOffset;
            if (position >= objectsEnd || bytes[position] >> 4 != 1)
                return std::nullopt;
            // The integer marker's low nibble is a power of two: 0x10 means one byte and 0x13
            // eight; larger powers exceed 8 and are refused.
            size_t countSize = size_t(1) << (bytes[position] & 0xF);
            if (countSize > 8 || objectsEnd - position - 1 < countSize)
                return std::nullopt;
            header.count = readBigEndian(bytes + position + 1, countSize);
            header.contentOffset = position + 1 + countSize;
        }
        return header;
    };
    // libplist asserts that a key has no NUL character, and expects keys to
    // be strings.
    auto isAcceptableKey = [&](uint64_t object) {
        auto key = header(object);
        if (!key || (key->type != asciiStringType && key->type != utf16StringType))
            return false;
        size_t unitSize = key->type == asciiStringType ? 1 : 2;
        // The characters must fit before the offset table, at 1 byte per unit for ASCII or 2 for
        // UTF-16.
        if (key->count > (objectsEnd - key->contentOffset) / unitSize)
            return false;
        const uint8_t* characters = bytes + key->contentOffset;
        for (uint64_t i = 0; i < key->count; ++i) {
            // A UTF-16 unit is NUL only when both of its bytes are zero.
            if (unitSize == 1 ? !characters[i] : !characters[2 * i] && !characters[2 * i + 1])
                return false;
        }
        return true;
    };
    // The objects a container refers to; nothing for other objects.
    auto references = [&](uint64_t object, std::vector<uint64_t>& children) {
        // A non-container succeeds with no children; an unreadable header or an out-of-range
        // reference fails the whole check.
        auto container = header(object);
        if (!container)
            return false;
        if (container->type != arrayType && container->type != setType && container->type != dictionaryType)
            return true;
        uint64_t count = container->count;
        uint64_t available = (objectsEnd - container->contentOffset) / referenceSize;
        bool isDictionary = container->type == dictionaryType;
        // A dictionary of count entries stores 2 × count references, so its count must fit in half
        // the space; testing before doubling keeps the product from overflowing.
        if (isDictionary ? count > available / 2 : count > available)
            return false;
        if (isDictionary)
            count *= 2; // the keys, then the values
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t child = readBigEndian(bytes + container->contentOffset + i * referenceSize, referenceSize);
            // After doubling, the indices below count/2 are the keys, which must be acceptable
            // strings; the values may be any object.
            if (child >= objectCount || (isDictionary && 2 * i < count && !isAcceptableKey(child)))
                return false;
            children.push_back(child);
        }
        return true;
    };

    // Depth-first, remembering each finished object's height and expanded
    // size, so that an object shared by many containers is walked once.
    enum State : uint8_t {
        Unvisited,
        InProgress,
        Finished,
    };
    // Height counts levels including the object itself, so a leaf has height 1; size counts the
    // nodes in its expanded subtree.
    struct Measure {
        uint16_t height { 1 };
        uint32_t size { 1 };
    };
    std::vector<State> state(objectCount, Unvisited);
    std::vector<Measure> measures(objectCount);
    // One frame per container on the current path, holding its child list and the index of the
    // next child to visit.
    struct Frame {
        uint64_t object;
        std::vector<uint64_t> children;
        size_t next { 0 };
        Measure measure {};
    };
    std::vector<Frame> stack;
    auto enter = [&](uint64_t object) {
        // The stack holds the path from the top object, so more than maximumNesting frames is
        // already too deep.
        if (stack.size() > maximumNesting)
            return false;
        Frame frame { object, {} };
        if (!references(object, frame.children))
            return false;
        state[object] = InProgress;
        stack.push_back(std::move(frame));
        return true;
    };
    // Adds a finished child to the container on top of the stack.
    auto addChild = [&](const Measure& child) {
        auto& parent = stack.back().measure;
        parent.height = std::max<uint16_t>(parent.height, child.height + 1);
        // The size saturates at maximumExpandedObjects + 1, so the uint32 sum cannot wrap.
        parent.size = std::min<uint32_t>(parent.size + child.size, maximumExpandedObjects + 1);
        // Adds the parent's depth, stack.size(), to the child's height: a root with a leaf child
        // gives 1 + 1 = 2, and the limit allows 513 levels counting the leaf.
        return stack.size() + child.height <= maximumNesting + 1 && parent.size <= maximumExpandedObjects;
    };

    if (!enter(topObject))
        return false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // Once all children are counted, the measure is stored so later references can reuse it,
        // and it is then folded into the parent.
        if (frame.next == frame.children.size()) {
            Measure finished = frame.measure;
            measures[frame.object] = finished;
            state[frame.object] = Finished;
            stack.pop_back();
            if (!stack.empty() && !addChild(finished))
                return false;
            continue;
        }
        uint64_t child = frame.children[frame.next++];
        if (state[child] == InProgress)
            return false; // a container inside itself
        // A shared object that was already walked is not walked again, but its full size is added
        // once more, since libplist will copy it.
        if (state[child] == Finished) {
            if (!addChild(measures[child]))
                return false;
            continue;
        }
        if (!enter(child))
            return false;
    }
    return true;
}

// Counts open array and dict tags without parsing anything else; fails past maximumNesting or on
// an unterminated tag, comment or CDATA section.
bool xmlNestingIsBounded(std::string_view document)
{
    unsigned depth = 0;
    size_t position = 0;
    while ((position = document.find('<', position)) != std::string_view::npos) {
        auto rest = document.substr(position);
        std::string_view end = ">";
        // Comments and CDATA sections are skipped whole, up to their own terminators, so a '<'
        // inside them is not counted as a tag.
        if (rest.starts_with("<!--"))
            end = "-->";
        else if (rest.starts_with("<![CDATA["))
            end = "]]>";
        auto tagEnd = document.find(end, position + 1);
        if (tagEnd == std::string_view::npos)
            return false;
        auto tag = document.substr(position + 1, tagEnd - position - 1);
        position = tagEnd + end.size();

        bool closing = tag.starts_with('/');
        if (closing)
            tag.remove_prefix(1);
        bool container = tag.starts_with("array") || tag.starts_with("dict");
        if (container) {
            size_t nameLength = tag.starts_with("array") ? 5 : 4;
            char next = tag.size() > nameLength ? tag[nameLength] : ' ';
            // The name must end at whitespace or '/': "<arrayx>" is not a container, while
            // "<array/>" and "<dict/>" are, but the next check skips them as empty.
            container = next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/';
        }
        if (!container || tag.ends_with('/'))
            continue;
        if (closing) {
            // A stray closing tag at depth 0 is ignored rather than refused; libplist judges
            // whether the document is valid.
            if (depth)
                --depth;
        } else if (++depth > maximumNesting)
            return false;
    }
    return true;
}

RefPtr<Value> valueFromPlist(plist_t node, unsigned depth)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        // Recursion depth is capped again here, independently of the pre-scans.
        if (depth >= maximumNesting)
            return nullptr;
        auto dictionary = MutableDictionary::create();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        // A null iterator leaves succeeded false, so the dictionary counts as a failure.
        bool succeeded = iterator;
        while (succeeded) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // A null item marks the end of the iteration; any key returned with it is still freed.
            if (!item) {
                std::free(key);
                break;
            }
            auto keyString = key ? String::fromUTF8(key, std::strlen(key)) : nullptr;
            std::free(key);
            auto value = valueFromPlist(item, depth + 1);
            // A key that fails UTF-8 conversion or a value that fails conversion ends the loop and
            // fails the whole dictionary.
            succeeded = keyString && value;
            if (succeeded)
                dictionary->setObject(value.releaseNonNull(), keyString.releaseNonNull());
        }
        // The iterator is freed on every path out of the loop.
        std::free(iterator);
        if (!succeeded)
            return nullptr;
        return dictionary;
    }
    case PLIST_ARRAY: {
        if (depth >= maximumNesting)
            return nullptr;
        auto array = MutableArray::create();
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = valueFromPlist(plist_array_get_item(node, i), depth + 1);
            // Any element that fails makes the whole array fail.
            if (!item)
                return nullptr;
            array->addObject(item.releaseNonNull());
        }
        return array;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text)
            return nullptr;
        return String::fromUTF8(text, size_t(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return &Number::boolean(value);
    }
    case PLIST_UINT: {
        // Negative integers are stored as their two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A stored 0xFFFFFFFFFFFFFFFF reads as -1; converting the int64 to double rounds any
        // magnitude beyond 2^53.
        return Number::create(double(int64_t(value)));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return Number::create(double(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return Number::create(value);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Seconds 0 with microseconds 500000 give 978307200.5 seconds since 1970.
        return Date::create(referenceDateSince1970 + seconds + microseconds / 1e6);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // Null bytes give empty data.
        return Data::create(bytes, bytes ? size_t(length) : 0);
    }
    // Key and none nodes have no Value, so they fail.
    case PLIST_KEY:
    case PLIST_NONE:
        break;
    }
    return nullptr;
}

plist_t plistFromValue(const Value& value, unsigned depth)
{
    // A tree nested deeper than the limit cannot be represented.
    if (depth > maximumNesting)
        return nullptr;
    switch (value.kind()) {
    case Value::Kind::Null:
        // Null has no property list form, so any tree that contains it fails, here and in
        // isPropertyListValue.
        return nullptr;
    case Value::Kind::Number: {
        auto& number = downcast<Number>(value);
        double doubleValue = number.doubleValue();
        // Booleans are tested first, so they stay booleans instead of becoming 0 or 1.
        if (number.isBoolean())
            return plist_new_bool(number.boolValue());
        constexpr double twoToThe63 = 9223372036854775808.0;
        // Integral values in [-2^63, 2^63) become integer nodes, with negatives in two's
        // complement, so -1.0 is stored as 0xFFFFFFFFFFFFFFFF; 2.5, NaN and the infinities fail
        // the test and stay real.
        if (std::trunc(doubleValue) == doubleValue && doubleValue >= -twoToThe63 && doubleValue < twoToThe63)
            return plist_new_uint(uint64_t(int64_t(doubleValue)));
        return plist_new_real(doubleValue);
    }
    case Value::Kind::String:
        return plist_new_string(downcast<String>(value).c_str());
    case Value::Kind::Data: {
        auto& data = downcast<Data>(value);
        return plist_new_data(reinterpret_cast<const char*>(data.bytes()), data.length());
    }
    case Value::Kind::Date: {
        double sinceReference = downcast<Date>(value).timeIntervalSince1970() - referenceDateSince1970;
        if (!std::isfinite(sinceReference))
            return nullptr;
        // Times before 2001 give negative seconds; floor keeps the fraction non-negative, so -0.25
        // becomes seconds -1 with 750000 microseconds.
        double seconds = std::floor(sinceReference);
        constexpr double minimum = std::numeric_limits<int32_t>::min();
        constexpr double maximum = std::numeric_limits<int32_t>::max();
        if (seconds < minimum || seconds > maximum)
            return nullptr;
        // Rounding a fraction just below one second could give 1000000; it is capped at 999999
        // instead of carrying into the next second.
        auto microseconds = int32_t(std::min(std::lround((sinceReference - seconds) * 1e6), 999999L));
        return plist_new_date(int32_t(seconds), microseconds);
    }
    case Value::Kind::Array: {
        PlistPtr array(plist_new_array());
        for (Value* item : downcast<Array>(value)) {
            plist_t node = plistFromValue(*item, depth + 1);
            // Returning here releases the partly built array through PlistPtr.
            if (!node)
                return nullptr;
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case Value::Kind::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (auto& entry : downcast<Dictionary>(value)) {
            plist_t node = plistFromValue(*entry.value, depth + 1);
            if (!node)
                return nullptr;
            plist_dict_set_item(dictionary.get(), entry.key->c_str(), node);
        }
        return dictionary.release();
    }
    }
    return nullptr;
}

RefPtr<Value> valueFromParsedPlist(plist_t parsed)
{
    // Takes ownership of the parse result and frees it after conversion; a failed parse leaves it
    // null, which is returned as null.
    PlistPtr plist(parsed);
    if (!plist)
        return nullptr;
    return valueFromPlist(plist.get(), 0);
}

} // namespace

RefPtr<Value> propertyListFromData(std::string_view bytes)
{
    // libplist takes a 32-bit length, so larger inputs are refused.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    if (bytes.starts_with("bplist00")) {
        if (!binaryDocumentIsBounded(bytes))
            return nullptr;
        plist_t parsed = nullptr;
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &parsed);
        return valueFromParsedPlist(parsed);
    }

    // Non-binary input is decoded to text first, and a decoding failure rejects it.
    auto text = decodeTextFile(bytes);
    if (!text)
        return nullptr;
    auto firstCharacter = text->find_first_not_of(" \t\r\n");
    // Leading whitespace is skipped, and empty or all-blank text goes to the old-style parser; the
    // decoded text's length is checked again below, as it need not equal the input's.
    if (firstCharacter != std::string::npos && (*text)[firstCharacter] == '<') {
        // XML has no NUL character.
        if (text->size() > std::numeric_limits<uint32_t>::max() || text->find('\0') != std::string::npos || !xmlNestingIsBounded(*text))
            return nullptr;
        plist_t parsed = nullptr;
        plist_from_xml(text->data(), uint32_t(text->size()), &parsed);
        return valueFromParsedPlist(parsed);
    }
    return parseOldStylePropertyList(*text);
}

bool isPropertyListValue(const Value& value)
{
    // True exactly when the whole tree converts; the converted tree is built and then freed.
    PlistPtr plist(plistFromValue(value, 0));
    return !!plist;
}

std::string xmlDataFromPropertyList(const Value& value)
{
    PlistPtr plist(plistFromValue(value, 0));
    // A value that cannot be converted gives an empty string, and so does a failed serialisation.
    if (!plist)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(plist.get(), &xml, &length);
    if (!xml)
        return {};
    // The text is copied before libplist's buffer is freed.
    std::string document(xml, length);
    plist_to_xml_free(xml);
    return document;
}

} // namespace platform
