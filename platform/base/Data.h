// An immutable byte buffer.
#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

class Data final : public Value {
public:
    static constexpr Kind kindValue = Kind::Data;
    static bool isType(const Value& value) { return value.kind() == kindValue; }

    static Ref<Data> create(const void* bytes, size_t length);
    static Ref<Data> create(std::string_view bytes) { return create(bytes.data(), bytes.size()); }

    // The bytes sit directly after the object, sizeof(Data) bytes from its start, so this pointer
    // only has meaning when create() laid out that trailing storage.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    size_t length() const { return m_length; }
    std::span<const uint8_t> span() const { return { bytes(), m_length }; }
    // A view over the same bytes, with no copy and no terminating zero; it is valid only while
    // this Data lives.
    std::string_view asStringView() const { return { reinterpret_cast<const char*>(bytes()), m_length }; }

private:
    friend class Value;
    Data(size_t length)
        : Value(kindValue, 0)
        , m_length(length)
    {
    }
    size_t m_length;
    // followed by m_length bytes
};

} // namespace platform
