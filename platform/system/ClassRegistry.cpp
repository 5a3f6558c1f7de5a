/*
 * Keeps a process-wide map from class name to a factory, with every access guarded by one mutex. A
 * name added by registerClassName has an empty factory: classExists reports it, but
 * createObjectOfClass returns null until a factory is registered.
 */
#include "platform/system/ClassRegistry.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex registryLock;

// Never destroyed: classes are asked for until the very end of the process.
std::map<std::string, ClassFactory, std::less<>>& classes()
{
    static auto* registered = new std::map<std::string, ClassFactory, std::less<>>;
    return *registered;
}

} // namespace

void registerClassName(std::string_view name)
{
    std::lock_guard lock(registryLock);
    // try_emplace leaves an already registered factory untouched.
    classes().try_emplace(std::string(name));
}

bool classExists(std::string_view name)
{
    std::lock_guard lock(registryLock);
    return classes().find(name) != classes().end();
}

void registerClass(std::string_view name, ClassFactory factory)
{
    std::lock_guard lock(registryLock);
    // Unlike registerClassIfAbsent, this replaces any factory already under the name.
    classes().insert_or_assign(std::string(name), std::move(factory));
}

RefPtr<Object> createObjectOfClass(std::string_view name)
{
    ClassFactory factory;
    {
        std::lock_guard lock(registryLock);
        auto found = classes().find(name);
        if (found == classes().end() || !found->second)
            return nullptr;
        // The factory is copied and called after the lock is released, so a factory that itself
        // registers or creates classes does not deadlock on the non-recursive mutex.
        factory = found->second;
    }
    return factory();
}

void registerClassIfAbsent(std::string_view name, ClassFactory factory)
{
    std::lock_guard lock(registryLock);
    auto& factories = classes();
    auto found = factories.find(name);
    // An entry that registerClassName made without a factory is filled in; an existing factory is
    // kept.
    if (found == factories.end())
        factories.emplace(std::string(name), std::move(factory));
    else if (!found->second)
        found->second = std::move(factory);
}

} // namespace platform
