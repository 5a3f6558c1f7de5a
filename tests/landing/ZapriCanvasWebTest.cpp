// The canvas landing page on the reference ad network's canvas page: the
// page gets its link and title, and its "zapri" commands open links and
// close the panel.
#include "landing/ZapriCanvasController.h"
#include "landing/ZapriCanvasWebView.h"
#include "platform/net/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "tests/landing/LandingWebFixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace zapri;
using platform::Rect;

namespace {

// A port that nobody listens on: bound, then closed again.
int closedPort()
{
    // Return values go unchecked; the helper only needs a port number.
    int socketDescriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so binding picks a free loopback port.
    bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    // getsockname reads back the port that was picked.
    getsockname(socketDescriptor, reinterpret_cast<sockaddr*>(&address), &length);
    // Closing leaves nothing listening, so a connection to the port is refused.
    close(socketDescriptor);
    return ntohs(address.sin_port);
}

class CanvasWebTest : public zapri::testing::LandingWebFixture {
protected:
    std::string canvasLink() const { return server.baseURL() + "/canvas/Bakery.html"; }

    // Presents without waiting; the caller decides what to wait for.
    platform::Ref<ZapriCanvasController> present(const std::string& link, const std::string& title)
    {
        auto controller = ZapriCanvasController::create();
        auto url = platform::URL::create(link);
        EXPECT_TRUE(url) << link;
        controller->presentCanvasFromView(*adView, *url, title, &host);
        return controller;
    }

    // Brings the page up and waits until it is on screen and has handed its
    // page the link and title.
    platform::Ref<ZapriCanvasController> presentOnScreen(const std::string& title = "Fresh bread")
    {
        auto controller = present(canvasLink(), title);
        // Waits until this controller is on screen and the canvas's first load has finished.
        EXPECT_TRUE(waitFor([&] {
            return ZapriCanvasController::onScreenModalViewController() == controller.ptr() && !controller->canvas()->initialLoad();
        }));
        // Waits until the page's "title" element shows the title.
        EXPECT_TRUE(waitFor([&] { return pageText(*controller, "title") == title; }));
        return controller;
    }

    std::string pageText(ZapriCanvasController& controller, const std::string& elementID)
    {
        return evaluate(controller.canvas()->webView(), "document.getElementById('" + elementID + "').textContent");
    }

    // The page sends a "zapri" command, as its own buttons do.
    void navigate(ZapriCanvasController& controller, const std::string& link)
    {
        // The trailing 'ok' gives the script a string result, so evaluate gets an answer after
        // setting location.href.
        evaluate(controller.canvas()->webView(), "location.href = " + scriptString(link) + "; 'ok'");
    }

    // Wraps text in single quotes and puts a backslash before each quote and backslash, so "it's"
    // becomes 'it\'s'.
    static std::string scriptString(const std::string& text)
    {
        std::string literal = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\')
                literal += '\\';
            literal += c;
        }
        return literal + "'";
    }

    // The page has gone: cleaned up, the application's window key again,
    // the backdrop gone from it.
    bool pageHasGone(ZapriCanvasController& controller)
    {
        // One subview left means only the content view, with the ad view inside it.
        return !controller.modalWindow() && !ZapriCanvasController::onScreenModalViewController()
            && platform::Application::shared().keyWindow() == window.get() && window->subviews().size() == 1;
    }
};

TEST_F(CanvasWebTest, PageShowsTheLinkAndTitleAsText)
{
    // Quotes, backslashes and script tags that would run or become markup if the title were pasted
    // into the page.
    const std::string title = "it's \"x\" </script><script>document.title='owned'</script> \\ ";
    auto controller = present(canvasLink(), title);
    ZapriCanvasWebView& canvas = *controller->canvas();

    // Loading: the canvas page afresh, under a gray indicator in the middle.
    EXPECT_EQ(canvas.webView().request().url, server.baseURL() + "/static/iphone/canvas.html");
    // The canvas page is fetched afresh, past every cache, with a 600-second timeout.
    EXPECT_EQ(canvas.webView().request().cachePolicy, platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    EXPECT_EQ(canvas.webView().request().timeout, 600);
    auto* indicator = dynamic_cast<platform::ActivityIndicatorView*>(canvas.viewWithTag(ZapriCanvasWebView::loadingIndicatorTag));
    ASSERT_TRUE(indicator);
    // The 20-by-20 indicator is centred in the 320-by-295 panel: (320 - 20) / 2 = 150 and (295 -
    // 20) / 2 = 137.5.
    EXPECT_EQ(indicator->frame(), (Rect { 150, 137.5, 20, 20 }));
    EXPECT_EQ(indicator->style(), platform::ActivityIndicatorView::Style::Gray);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_TRUE(canvas.initialLoad());

    ASSERT_TRUE(waitFor([&] { return !canvas.initialLoad(); }));
    // The indicator is taken away once the first load ends.
    EXPECT_FALSE(canvas.viewWithTag(ZapriCanvasWebView::loadingIndicatorTag));
    EXPECT_TRUE(waitFor([&] { return pageText(*controller, "title") == title; })) << pageText(*controller, "title");
    platform::WebView& page = canvas.webView();
    // The page's content frame gets the link with "#sdk" added, while zapri.link keeps the link as
    // given.
    EXPECT_EQ(evaluate(page, "document.getElementById('content').getAttribute('src')"), canvasLink() + "#sdk");
    EXPECT_EQ(evaluate(page, "zapri.link"), canvasLink());
    // Nothing of the title ran or became markup.
    EXPECT_EQ(evaluate(page, "document.title"), "Zapri canvas");
    EXPECT_EQ(evaluate(page, "document.scripts.length"), "1");
    EXPECT_EQ(evaluate(page, "document.getElementById('title').children.length"), "0");
    EXPECT_TRUE(waitFor([&] { return ZapriCanvasController::onScreenModalViewController() == controller.ptr(); }));
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.dismissed, 0);
}

TEST_F(CanvasWebTest, LaunchHandsTheLinkToTheSystemAndThePanelStays)
{
    auto controller = presentOnScreen();
    platform::WebView& page = controller->canvas()->webView();
    evaluate(page, "document.getElementById('launch').click(); 'ok'");
    // The launch button hands exactly one URL, the canvas link, to the system.
    ASSERT_TRUE(waitFor([&] { return openedURLs.size() == 1; }));
    EXPECT_EQ(openedURLs[0], canvasLink());

    // Commands that open nothing, each followed by one that does: links of
    // schemes a user may not be sent to, a launch without a link.
    const std::vector<std::string> refused = {
        "zapri://launch?url=" + std::string("file%3A%2F%2F%2Fetc%2Fpasswd"),
        "zapri://launch?url=" + std::string("javascript%3Adocument.title%3D'owned'"),
        "zapri://launch",
        "zapri://launch?link=http%3A%2F%2Fexample.com%2F",
        "zapri://unknown?url=http%3A%2F%2Fexample.com%2F",
    };
    // Starts with the canvas link already handed on by the launch button.
    std::vector<std::string> expected = { canvasLink() };
    // Commands are handled in order, so when the marker after a refused command arrives with the
    // count at the expected size, the refused command handed on nothing.
    for (size_t i = 0; i < refused.size(); ++i) {
        navigate(*controller, refused[i]);
        std::string marker = "https://example.com/after/" + std::to_string(i);
        // The marker is escaped as a query component so that it comes back whole as the url value.
        navigate(*controller, "zapri://launch?url=" + platform::addingPercentEscapesForQueryComponent(marker));
        expected.push_back(marker);
        ASSERT_TRUE(waitFor([&] { return openedURLs.size() == expected.size(); })) << refused[i];
    }
    EXPECT_EQ(openedURLs, expected);

    // The panel is still up, on the canvas page.
    EXPECT_EQ(ZapriCanvasController::onScreenModalViewController(), controller.ptr());
    EXPECT_TRUE(controller->isKeyWindow());
    // The commands did not move the page off the canvas page.
    EXPECT_EQ(evaluate(page, "location.pathname"), "/static/iphone/canvas.html");
    EXPECT_EQ(evaluate(page, "document.title"), "Zapri canvas");
    EXPECT_EQ(host.dismissed, 0);

    // An http link loads inside the panel, which no longer watches its
    // loads.
    navigate(*controller, server.baseURL() + "/landing/Inside.html");
    // The page shows the loaded landing page, the panel stays, and nothing more is handed to the
    // system.
    EXPECT_TRUE(waitFor([&] { return evaluate(page, "document.title") == "Zapri landing page: Inside"; }));
    EXPECT_EQ(ZapriCanvasController::onScreenModalViewController(), controller.ptr());
    EXPECT_EQ(openedURLs, expected);
    EXPECT_EQ(host.dismissed, 0);
}

TEST_F(CanvasWebTest, CloseCanvasTakesThePageDown)
{
    auto controller = presentOnScreen();
    // The page's own close button sends the first close command.
    evaluate(controller->canvas()->webView(), "document.getElementById('close').click(); 'ok'");
    // A second command while the page fades out changes nothing.
    navigate(*controller, "zapri://closecanvas");
    ASSERT_TRUE(waitFor([&] { return pageHasGone(*controller); }));
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.dismissed, 1);
    EXPECT_FALSE(adView->isHidden());
    // The backdrop is gone along with the page.
    EXPECT_FALSE(controller->background());
    EXPECT_TRUE(openedURLs.empty());
}

TEST_F(CanvasWebTest, PageWithoutTheScriptObjectClosesItself)
{
    // Under "/plain" the static host serves a page without the script object.
    useStaticHost(server.baseURL() + "/plain");
    auto controller = present(canvasLink(), "Fresh bread");
    ASSERT_TRUE(waitFor([&] { return pageHasGone(*controller); }));
    // The first load never counts as finished, yet the page did load, as its title shows.
    EXPECT_TRUE(controller->canvas()->initialLoad());
    EXPECT_EQ(evaluate(controller->canvas()->webView(), "document.title"), "Not a canvas page");
    // It came up and went the usual way, and the host heard both.
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.dismissed, 1);
    EXPECT_FALSE(adView->isHidden());
}

TEST_F(CanvasWebTest, RefusedConnectionClosesThePage)
{
    // A closed port, so the connection to the canvas page is refused.
    useStaticHost("http://127.0.0.1:" + std::to_string(closedPort()));
    auto controller = present(canvasLink(), "Fresh bread");
    ASSERT_TRUE(waitFor([&] { return pageHasGone(*controller); }));
    // The first load never finished; the page still came up and went, and the host heard both
    // announcements.
    EXPECT_TRUE(controller->canvas()->initialLoad());
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.dismissed, 1);
    EXPECT_FALSE(adView->isHidden());
}

TEST_F(CanvasWebTest, PanelSitsCentredOverAnOpaqueBackdrop)
{
    auto controller = presentOnScreen();
    ZapriCanvasWebView& canvas = *controller->canvas();
    // Centred in the controller's view, which 82.5 above and below a 295-high panel makes 460
    // tall.
    EXPECT_EQ(canvas.frame(), (Rect { 0, 82.5, 320, 295 }));
    EXPECT_EQ(canvas.superview(), &controller->view());
    EXPECT_EQ(canvas.window(), controller->modalWindow());
    EXPECT_EQ(canvas.webView().frame(), (Rect { 0, 0, 320, 295 }));
    EXPECT_EQ(evaluate(canvas.webView(), "innerWidth + 'x' + innerHeight"), "320x295");

    platform::View* backdrop = controller->background();
    ASSERT_TRUE(backdrop);
    // The backdrop lies in the application's window, under the modal window that holds the panel.
    EXPECT_EQ(backdrop->window(), window.get());
    EXPECT_EQ(backdrop->frame(), platform::Screen::applicationFrame());
    ASSERT_TRUE(backdrop->backgroundColor());
    // A gray of 0.2 white with full alpha, so nothing behind it shows through.
    EXPECT_EQ(*backdrop->backgroundColor(), platform::Color::white(0.2, 1.0));

    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

} // namespace
