// What the tests of the call and contact confirmations share: the reference
// network for pictures and acquisition links, a private address book
// directory, the system hand-off recorded and a headless screen for the
// alerts.
#pragma once

#include "platform/base/Log.h"
#include "platform/base/String.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/AddressBook.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AlertView.h"
#include "server/ReferenceAdServer.h"
#include "tests/support/AddressBookTestSupport.h"
#include "tests/support/ScreenTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zapri::testing {

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and a per-process counter give each test its own directory, also when
        // test programs run side by side.
        m_directory = std::filesystem::temp_directory_path() / ("zapri-contacts-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
        std::filesystem::create_directories(m_directory);
        ::setenv("XDG_DATA_HOME", (m_directory / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_directory / "config").c_str(), 1);
        // Clears defaults left by an earlier test before this test's address book directory is
        // set.
        platform::UserDefaults::standard().resetForTesting();
        // Points the address book at a directory inside this test's own tree.
        platform::UserDefaults::standard().setObject(platform::String::create(bookDirectory()), "AddressBookDirectory");
        std::string failure;
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(m_server.start({}, &failure)) << failure;
        m_window = platform::Window::create({ 0, 0, 320, 480 });
        m_window->makeKeyAndVisible();
        // The headless screen is built over the window only after it has become key and visible.
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }
    void TearDown() override
    {
        // Dismissing one alert can reveal another, so the loop goes on until none is shown.
        while (auto* alert = shownAlert())
            alert->dismissWithClickedButtonIndex(0);
        // Lets work queued by the dismissals run while the screen and window still exist.
        platform::RunLoop::main().runPending();
        // The screen is released before the window it was built over.
        m_screen.reset();
        m_window = nullptr;
        m_server.stop();
        platform::UserDefaults::standard().resetForTesting();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(m_directory, ignored);
    }

    std::string bookDirectory() const { return (m_directory / "book").string(); }
    std::string base() const { return m_server.baseURL(); }
    // Reads every card of the address book that tests/support opens, as it stands at the time of
    // the call.
    std::vector<platform::AddressBookRecord> cards() const { return platform::test::openAddressBook()->copyArrayOfAllPeople(); }
    bool runUntil(const std::function<bool()>& condition, double seconds = 20.0) { return platform::RunLoop::main().runUntil(condition, seconds); }

    // The client's log lines, without the reference network's request lines.
    static std::vector<std::string> clientLines(const platform::LogCapture& log)
    {
        std::vector<std::string> lines = log.lines();
        // Drops lines that begin with "GET /" or "POST /", which belong to the reference network.
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("GET /") || line.starts_with("POST /"); });
        return lines;
    }

    // The alert on screen, if any.
    static platform::AlertView* shownAlert() { return platform::test::shownPanel<platform::AlertView>(); }

    // One counter shared by every test in the process, incremented once per SetUp.
    static inline int s_counter { 0 };
    std::filesystem::path m_directory;
    server::ReferenceAdServer m_server;
    // Lives as long as the fixture, so it gathers the URLs handed to the system over the whole
    // test.
    platform::test::OpenedURLs m_opened;
    platform::RefPtr<platform::Window> m_window;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

} // namespace zapri::testing
