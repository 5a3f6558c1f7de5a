/*
 * Makes bundles from a resource folder and its Info.plist, keeps the process's main bundle, and
 * turns resource names into file paths inside a bundle's folder. The main bundle is made from the
 * executable's folder on first request. setMainBundle appends to a list that is never freed and is
 * guarded by one mutex, so earlier references stay valid.
 */
#include "platform/system/Bundle.h"

#include "platform/system/FileSystem.h"
#include "platform/system/PropertyList.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex mainBundleLock;
// Every main bundle ever set; never released, so mainBundle() can hand out
// plain references.
std::vector<Ref<Bundle>>* mainBundles;

std::string executableDirectory()
{
    std::error_code error;
    // /proc/self/exe is the kernel's link to the running executable; when it cannot be read, the
    // current directory "." is used.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path())
        return ".";
    return executable.parent_path().string();
}

} // namespace

Ref<Bundle> Bundle::create(std::string resourcePath, RefPtr<Dictionary> infoDictionary)
{
    // A plist whose top level is not a dictionary downcasts to null and falls through to the empty
    // dictionary below.
    if (!infoDictionary) {
        if (auto bytes = readFile(appendingPathComponent(resourcePath, "Info.plist")))
            infoDictionary = dynamicDowncast<Dictionary>(propertyListFromData(*bytes));
    }
    if (!infoDictionary)
        infoDictionary = Dictionary::create();
    return adoptRef(*new Bundle(std::move(resourcePath), infoDictionary.releaseNonNull()));
}

Bundle& Bundle::mainBundle()
{
    std::lock_guard lock(mainBundleLock);
    if (!mainBundles) {
        mainBundles = new std::vector<Ref<Bundle>>;
        mainBundles->push_back(create(executableDirectory()));
    }
    return mainBundles->back();
}

void Bundle::setMainBundle(Ref<Bundle> bundle)
{
    std::lock_guard lock(mainBundleLock);
    if (!mainBundles)
        mainBundles = new std::vector<Ref<Bundle>>;
    // Setting the bundle that is already current does not grow the list.
    if (mainBundles->empty() || mainBundles->back().ptr() != bundle.ptr())
        mainBundles->push_back(std::move(bundle));
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const
{
    if (name.empty())
        return std::nullopt;
    // For example, name "icon" with type "png" gives "icon.png", and an empty type gives "icon".
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    auto path = appendingPathComponent(m_resourcePath, fileName);
    if (!fileExists(path))
        return std::nullopt;
    return path;
}

} // namespace platform
