/*
 * Tests NotificationCenter: delivery by name and in registration order, removal by name or for all
 * names, and observers that are destroyed or removed while a notice is being delivered. It also
 * checks the keyboard notices a SearchBar causes through the default center as it becomes or
 * resigns first responder. Listener is the shared observer: it records each notice's name and,
 * when present, the keyboard bounds from userInfo. Observers derive from CanMakeWeakPtr, and the
 * tests expect the center to stop counting an observer once it is destroyed.
 */
#include "platform/system/NotificationCenter.h"

#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SearchBar.h"

#include <any>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Observer that records what it hears; keyboardBounds only grows for notices whose userInfo holds
// keyboardBoundsUserInfoKey, and any_cast would throw if that entry were not a Rect.
class Listener : public CanMakeWeakPtr {
public:
    std::vector<std::string> heard;
    std::vector<Rect> keyboardBounds;

    void noticed(const Notification& notification)
    {
        heard.push_back(notification.name);
        if (auto found = notification.userInfo.find(keyboardBoundsUserInfoKey); found != notification.userInfo.end())
            keyboardBounds.push_back(std::any_cast<Rect>(found->second));
    }
};

TEST(NotificationCenter, TellsObserversOfTheirNamesInOrder)
{
    NotificationCenter center;
    Listener first, second;
    center.addObserver(first, "Ping", &Listener::noticed);
    center.addObserver(second, "Ping", &Listener::noticed);
    center.addObserver(second, "Pong", &Listener::noticed);

    // "Other" has no observers, so posting it must change nothing; the userInfo on "Pong" has no
    // keyboard key, so keyboardBounds stays empty.
    center.postNotification("Ping");
    center.postNotification("Pong", { { "count", 2 } });
    center.postNotification("Other");
    EXPECT_EQ(first.heard, std::vector<std::string> { "Ping" });
    EXPECT_EQ(second.heard, (std::vector<std::string> { "Ping", "Pong" }));

    // Removing by name leaves second on "Pong" only, so the next "Ping" reaches first alone and
    // the next "Pong" reaches second alone.
    center.removeObserver(second, "Ping");
    center.postNotification("Ping");
    center.postNotification("Pong");
    EXPECT_EQ(first.heard.size(), 2u);
    EXPECT_EQ(second.heard, (std::vector<std::string> { "Ping", "Pong", "Pong" }));
    // With no name, every registration of second goes, leaving "Pong" with no observers.
    center.removeObserver(second);
    EXPECT_EQ(center.observerCount("Pong"), 0u);
}

TEST(NotificationCenter, DropsObserversThatGoAway)
{
    NotificationCenter center;
    auto listener = std::make_unique<Listener>();
    center.addObserver(*listener, "Ping", &Listener::noticed);
    EXPECT_EQ(center.observerCount("Ping"), 1u);
    // Destroying the listener without removing it must still bring the count to 0.
    listener.reset();
    EXPECT_EQ(center.observerCount("Ping"), 0u);
    // Nothing is called on the freed observer (AddressSanitizer would say).
    center.postNotification("Ping");
}

// An observer that removes itself, and destroys another, while it is told.
class SelfRemovingListener : public CanMakeWeakPtr {
public:
    NotificationCenter* center { nullptr };
    std::unique_ptr<Listener> other;
    int calls { 0 };
    // Observers are told in registration order, so this runs before other's turn and both removes
    // itself and frees other; the center must skip the freed one.
    void noticed(const Notification&)
    {
        ++calls;
        center->removeObserver(*this);
        other.reset();
    }
};

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersWhileTold)
{
    NotificationCenter center;
    SelfRemovingListener remover;
    remover.center = &center;
    remover.other = std::make_unique<Listener>();
    center.addObserver(remover, "Ping", &SelfRemovingListener::noticed);
    center.addObserver(*remover.other, "Ping", &Listener::noticed);
    center.postNotification("Ping");
    // The second post finds nobody: calls stays 1 and the count is 0.
    center.postNotification("Ping");
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(center.observerCount("Ping"), 0u);
}

TEST(KeyboardNotifications, TextInputBringsTheKeyboardUpAndDown)
{
    struct Case {
        const char* name;
        double keyboardHeight; // negative: left at its default
        double expectedHeight;
    };
    // A negative keyboardHeight skips setKeyboardHeight, so the first case checks the screen's
    // default, which gives bounds of height 0.
    const Case cases[] = {
        { "default, as in a desktop window", -1, 0 },
        { "a handheld's keyboard", 216, 216 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto window = Window::create({ 0, 0, 320, 480 });
        auto bar = SearchBar::create({ 0, 0, 320, 44 });
        auto plainView = View::create({ 0, 100, 10, 10 });
        window->addSubview(bar);
        window->addSubview(plainView);
        window->makeKeyAndVisible();
        {
            HeadlessScreen screen(window);
            if (testCase.keyboardHeight >= 0)
                screen.setKeyboardHeight(testCase.keyboardHeight);
            Listener listener;
            auto& center = NotificationCenter::defaultCenter();
            // Only show and hide notices are observed, so the expected list has no other keyboard
            // names in it.
            center.addObserver(listener, keyboardDidShowNotification, &Listener::noticed);
            center.addObserver(listener, keyboardWillHideNotification, &Listener::noticed);

            // A plain view cannot become first responder.
            EXPECT_FALSE(plainView->becomeFirstResponder());
            EXPECT_TRUE(bar->becomeFirstResponder());
            // Each repeat of become or resign returns true but posts nothing: the expected list
            // has one show and one hide per real change.
            EXPECT_TRUE(bar->becomeFirstResponder()); // already: no second notice
            EXPECT_TRUE(bar->resignFirstResponder());
            EXPECT_TRUE(bar->resignFirstResponder());
            // Taken out of the window while first responder, it gives the
            // keyboard up.
            bar->becomeFirstResponder();
            bar->removeFromSuperview();
            EXPECT_EQ(window->firstResponder(), nullptr);

            // Show, hide from resign, show again, then hide from removeFromSuperview: four notices
            // in all.
            EXPECT_EQ(listener.heard, (std::vector<std::string> { keyboardDidShowNotification, keyboardWillHideNotification, keyboardDidShowNotification, keyboardWillHideNotification }));
            // Every notice carries a rect 320 wide with the case's height, for example 216 in the
            // handheld case.
            for (const auto& bounds : listener.keyboardBounds)
                EXPECT_EQ(bounds, (Rect { 0, 0, 320, testCase.expectedHeight }));
        }
        // The screen's keyboard goes with it.
        EXPECT_EQ(keyboardHeight(), 0);
        window->removeFromScreen();
    }
}

} // namespace
