#include "platform/ClassRegistry.h"

#include <mutex>
#include <set>

namespace platform {

namespace {
std::mutex registryLock;
std::set<std::string, std::less<>>& names()
{
    static auto* registered = new std::set<std::string, std::less<>>;
    return *registered;
}
} // namespace

void registerClassName(std::string_view name)
{
    std::lock_guard lock(registryLock);
    names().emplace(name);
}

bool classExists(std::string_view name)
{
    std::lock_guard lock(registryLock);
    return names().find(name) != names().end();
}

} // namespace platform
