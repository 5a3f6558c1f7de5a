// Notifications by name: an object asks to be told of a name with one of
// its methods, and everyone who asked hears each notification posted under
// that name, in the order they asked. Observers are held weakly: one that
// goes away is simply dropped, so it need not remove itself first.
#pragma once

#include "platform/base/WeakPtr.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using NotificationUserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    NotificationUserInfo userInfo;
};

class NotificationCenter {
public:
    // The process's centre (main thread only).
    static NotificationCenter& defaultCenter();

    // Tells the observer's method of each notification posted under the
    // name, for as long as the observer lives or until it is removed.
    template<typename T>
    requires std::derived_from<T, CanMakeWeakPtr>
    void addObserver(T& observer, std::string name, void (T::*method)(const Notification&))
    {
        WeakPtr<T> weakObserver { observer };
        add(observer, std::move(name), [weakObserver, method](const Notification& notification) {
            if (auto* target = weakObserver.get())
                (target->*method)(notification);
        });
    }
    // Removes the observer from the name, or, with no name, from every name.
    void removeObserver(const CanMakeWeakPtr& observer, const std::string& name = {});

    // Tells the observers of the name; ones added while it is told are
    // told from the next notification on.
    void postNotification(const std::string& name, NotificationUserInfo userInfo = {});

    // The observers of the name that are still alive.
    size_t observerCount(const std::string& name) const;

private:
    struct Observation {
        WeakPtr<const CanMakeWeakPtr> observer;
        std::string name;
        std::function<void(const Notification&)> callback;
        bool removed { false };
    };
    void add(const CanMakeWeakPtr&, std::string name, std::function<void(const Notification&)>);
    void dropGoneObservers();

    std::vector<std::shared_ptr<Observation>> m_observations;
};

} // namespace platform
