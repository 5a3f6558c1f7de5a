/*
 * Two entry points that each decode one buffer with a fresh CJSONScanner on the stack. Both reject
 * an absent or empty buffer before scanning; otherwise they return the scanner's result and error
 * as they are.
 */
#include "json/CJSONDeserializer.h"

using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::RefPtr;
using platform::Value;

namespace zapri::json {

namespace {
bool isMissing(const RefPtr<Data>& data, RefPtr<Error>* error)
{
    // Zero-length data counts as missing, the same as null data.
    if (data && data->length())
        return false;
    if (error)
        *error = Error::create(CJSONDeserializerErrorDomain, -1);
    return true;
}
} // namespace

RefPtr<Dictionary> CJSONDeserializer::deserializeAsDictionary(const RefPtr<Data>& data, RefPtr<Error>* error)
{
    if (isMissing(data, error))
        return nullptr;
    CJSONScanner scanner;
    scanner.setData(data);
    RefPtr<Dictionary> dictionary;
    if (!scanner.scanJSONDictionary(&dictionary, error))
        return nullptr;
    return dictionary;
}

RefPtr<Value> CJSONDeserializer::deserialize(const RefPtr<Data>& data, RefPtr<Error>* error)
{
    if (isMissing(data, error))
        return nullptr;
    CJSONScanner scanner;
    scanner.setData(data);
    RefPtr<Value> value;
    if (!scanner.scanJSONObject(&value, error))
        return nullptr;
    return value;
}

} // namespace zapri::json
