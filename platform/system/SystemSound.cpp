/*
 * Keeps a registry, guarded by a lock, that maps sound IDs to file paths; IDs count up from 1, so
 * 0 can signal failure. play looks up the path under the lock. It then passes the path to a test
 * observer if one is set, or else to a single shared canberra context created on first use.
 */
#include "platform/system/SystemSound.h"

#include "platform/system/FileSystem.h"

#include <canberra.h>
#include <map>
#include <mutex>

namespace platform::SystemSound {

namespace {

std::mutex soundsLock;
std::map<SoundID, std::string>& sounds()
{
    // Allocated once and never destroyed.
    static auto* registered = new std::map<SoundID, std::string>;
    return *registered;
}
// Read and advanced only while soundsLock is held.
SoundID nextID = 1;
std::function<void(const std::string&)>& observer()
{
    static auto* function = new std::function<void(const std::string&)>;
    return *function;
}

ca_context* context()
{
    // Made once; when no sound device answers, plays fail quickly with an
    // error that is ignored.
    static ca_context* const shared = [] {
        ca_context* made = nullptr;
        // On failure the shared context stays null and later plays are skipped.
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        return made;
    }();
    return shared;
}

} // namespace

SoundID create(const std::string& path)
{
    if (!fileExists(path))
        return 0;
    std::lock_guard lock(soundsLock);
    SoundID id = nextID++;
    sounds()[id] = path;
    return id;
}

void play(SoundID id)
{
    std::string path;
    {
        std::lock_guard lock(soundsLock);
        auto found = sounds().find(id);
        if (found == sounds().end())
            return;
        // The path is copied so the lock is released before the observer or canberra is called.
        path = found->second;
    }
    if (auto& watch = observer()) {
        watch(path);
        return;
    }
    if (auto* sound = context())
        ca_context_play(sound, id, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
}

void dispose(SoundID id)
{
    std::lock_guard lock(soundsLock);
    // Erasing an unknown ID does nothing.
    sounds().erase(id);
}

void setPlayObserverForTesting(std::function<void(const std::string&)> function)
{
    observer() = std::move(function);
}

} // namespace platform::SystemSound
