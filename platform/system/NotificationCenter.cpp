/*
 * Keeps observations in registration order as shared records, each holding a weak observer, a
 * name, a callback and a removed flag. Removing an observer only sets the flag. The records are
 * erased later by dropGoneObservers, which add, removeObserver and postNotification each run, so a
 * record can outlive its observer until the next of those calls.
 */
#include "platform/system/NotificationCenter.h"

#include "platform/base/MainThread.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    ASSERT_MAIN_THREAD();
    static auto* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::add(const CanMakeWeakPtr& observer, std::string name, std::function<void(const Notification&)> callback)
{
    dropGoneObservers();
    m_observations.push_back(std::make_shared<Observation>(Observation { WeakPtr<const CanMakeWeakPtr> { observer }, std::move(name), std::move(callback) }));
}

void NotificationCenter::removeObserver(const CanMakeWeakPtr& observer, const std::string& name)
{
    for (auto& observation : m_observations) {
        if (observation->observer.get() == &observer && (name.empty() || observation->name == name))
            observation->removed = true;
    }
    dropGoneObservers();
}

void NotificationCenter::dropGoneObservers()
{
    std::erase_if(m_observations, [](auto& observation) { return observation->removed || !observation->observer.get(); });
}

void NotificationCenter::postNotification(const std::string& name, NotificationUserInfo userInfo)
{
    Notification notification { name, std::move(userInfo) };
    // A copy: observers may add or remove observers while they are told.
    auto observations = m_observations;
    // The copy shares the records, so a removal made during the loop sets a flag that later
    // entries see, while records added during the loop are not in the copy.
    for (auto& observation : observations) {
        if (observation->name == name && !observation->removed && observation->observer.get())
            observation->callback(notification);
    }
    dropGoneObservers();
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    return std::count_if(m_observations.begin(), m_observations.end(), [&](auto& observation) {
        return observation->name == name && !observation->removed && observation->observer.get();
    });
}

} // namespace platform
