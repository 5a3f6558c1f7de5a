// What tests of landing pages on real web pages share: the reference ad
// network on loopback, a main bundle whose ad network hosts are that server,
// a key window on the headless screen holding a banner-sized ad view, a host
// delegate that counts the landing page announcements, and the URLs handed
// to the system, recorded instead of opened. Pages need a virtual display
// (the program runs under tests/gui-run.sh).
#pragma once

#include "landing/ZapriModalViewController.h"
#include "platform/base/Dictionary.h"
#include "platform/base/String.h"
#include "platform/graphics/Color.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/screens/web/WebKitEngine.h"
#include "platform/system/Bundle.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "server/ReferenceAdServer.h"

#include "tests/support/ModalHostDelegate.h"
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zapri::testing {

class LandingWebFixture : public ::testing::Test {
protected:
    // Seconds of real time for one page to load, or one transition to end.
    static constexpr double patience = 30;

    static void SetUpTestSuite() { ASSERT_TRUE(platform::registerWebKitEngine()) << "web pages need a display"; }

    void SetUp() override
    {
        originalBundle = &platform::Bundle::mainBundle();
        std::string failure;
        ASSERT_TRUE(server.start({}, &failure)) << failure;
        useStaticHost(server.baseURL());
        platform::Application::shared().setURLOpener([this](const std::string& url) {
            openedURLs.push_back(url);
            return true;
        });
        window = platform::Window::create({ 0, 0, 320, 480 });
        content = platform::View::create({ 0, 0, 320, 480 });
        window->addSubview(*content);
        adView = platform::View::create({ 0, 432, 320, 48 });
        adView->setBackgroundColor(platform::Color::fromRGBA(0, 0, 1, 1));
        content->addSubview(*adView);
        window->makeKeyAndVisible();
        screen = std::make_unique<platform::HeadlessScreen>(*window);
    }

    void TearDown() override
    {
        // A page left on screen goes, and its transitions end.
        if (auto* page = ZapriModalViewController::onScreenModalViewController())
            page->relinquishScreen();
        waitFor([] { return !ZapriModalViewController::onScreenModalViewController(); });
        platform::Application::shared().setURLOpener({});
        screen.reset();
        server.stop();
        if (originalBundle)
            platform::Bundle::setMainBundle(*originalBundle);
    }

    // The static-content host (and the other two) of the main bundle.
    void useStaticHost(const std::string& base)
    {
        auto info = platform::MutableDictionary::create();
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(platform::String::create(base), key);
        platform::Bundle::setMainBundle(
            platform::Bundle::create(std::filesystem::temp_directory_path().string(), platform::RefPtr<platform::Dictionary>(std::move(info))));
    }

    bool waitFor(const std::function<bool()>& condition) { return platform::RunLoop::main().runUntil(condition, patience); }

    // The script's result in the page of the web view.
    std::string evaluate(platform::WebView& webView, const std::string& script)
    {
        std::optional<std::string> result;
        webView.stringByEvaluatingJavaScriptFromString(script, [&](std::string value) { result = std::move(value); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        return result.value_or("<no answer>");
    }

    zapri::server::ReferenceAdServer server;
    platform::RefPtr<platform::Bundle> originalBundle;
    ModalHostDelegate host;
    std::vector<std::string> openedURLs;
    platform::RefPtr<platform::Window> window;
    platform::RefPtr<platform::View> content;
    platform::RefPtr<platform::View> adView;
    std::unique_ptr<platform::HeadlessScreen> screen;
};

} // namespace zapri::testing
