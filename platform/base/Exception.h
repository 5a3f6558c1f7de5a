// A raised failure with a name and a reason, for the few operations whose
// failures are caught right where they are called (the serializer's generic
// failures among them). Exceptions never cross the run loop or a callback.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    Exception(std::string name, const std::string& reason)
        : std::runtime_error(reason)
        , m_name(std::move(name))
    {
    }
    const std::string& name() const { return m_name; }
    std::string reason() const { return what(); }

private:
    std::string m_name;
};

inline constexpr const char* genericExceptionName = "GenericException";

} // namespace platform
