// The facade that decodes server replies: bytes in, values out.
#pragma once

#include "json/CJSONScanner.h"

namespace zapri::json {

inline constexpr const char* CJSONDeserializerErrorDomain = "CJSONDeserializerErrorDomain";

// What a deserializer offers: decoding a document whose top level is an
// object.
class CDeserializerProtocol {
public:
    virtual ~CDeserializerProtocol() = default;
    virtual platform::RefPtr<platform::Dictionary> deserializeAsDictionary(const platform::RefPtr<platform::Data>&, platform::RefPtr<platform::Error>* error = nullptr) = 0;
};

class CJSONDeserializer final : public CDeserializerProtocol {
public:
    static CJSONDeserializer deserializer() { return {}; }

    // The object that the document starts with, exactly at its first byte
    // (leading whitespace is not skipped). An absent or empty buffer gives
    // the deserializer's own error (code -1, no user info); a document that
    // does not decode gives the scanner's error of the outermost failing
    // level (-1 to -5).
    platform::RefPtr<platform::Dictionary> deserializeAsDictionary(const platform::RefPtr<platform::Data>&, platform::RefPtr<platform::Error>* error = nullptr) override;

    // Older entry point: any kind of value after leading whitespace. A
    // document with no recognisable value succeeds with nothing (and then
    // writes no error).
    platform::RefPtr<platform::Value> deserialize(const platform::RefPtr<platform::Data>&, platform::RefPtr<platform::Error>* error = nullptr);
};

} // namespace zapri::json
