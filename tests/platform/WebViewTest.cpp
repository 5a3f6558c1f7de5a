// Web views on real WebKit pages from the reference ad network on loopback,
// on the headless screen (under a virtual display).
#include "platform/ui/WebView.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/screens/desktop/DesktopScreen.h"
#include "platform/screens/web/WebKitEngine.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/SearchBar.h"
#include "server/ReferenceAdServer.h"
#include "tests/support/Pixels.h"
#include "tests/support/WebProcesses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#if ZAPRI_HAVE_XTEST
#include <gtk/gtk.h>
// Xlib calls its window handle `Window`, as the platform calls its windows:
// here it goes by another name.
#define Window XWindow
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
#undef Window
#endif

using namespace platform;
using platform::test::pixelAt;
using platform::test::webProcessCount;

namespace {

// Tests the platform's web view against a reference ad server on loopback: loads, the navigation
// questions put to the delegate, failures, script results, and, on a desktop screen, where the
// page's native child sits, how it is drawn among the platform's views and who gets presses. Each
// test starts the server, puts a web view in a window on a screen, records the delegate's calls
// and turns the main run loop until a condition holds or `patience` seconds of real time pass.
// Desktop tests read the screen's picture pixel by pixel; with ZAPRI_HAVE_XTEST, some send real
// pointer and key events through the X server. Tests that swap the platform clock for a
// ManualClock put it back from a scoped destructor, and the last test swaps out the engine maker
// and registers WebKit again at its end.
constexpr double patience = 30; // seconds of real time for one page

// Keeps every navigation question, load event and error code in the order they came, so tests can
// compare whole sequences; it can also refuse navigations.
struct RecordingDelegate final : WebViewDelegate {
    // One question as the view put it: the URL asked about and the kind of navigation.
    struct Question {
        std::string url;
        WebViewNavigationType type;
    };
    // One entry per webViewShouldStartLoadWithRequest call, refused ones included.
    std::vector<Question> questions;
    // "start", "finish" and "fail", in the order the view reported them.
    std::vector<std::string> events;
    // One code per "fail" event, so its size always equals count("fail").
    std::vector<int> errorCodes;
    // Left empty, nothing is refused.
    std::string refusedURLPart; // refuses navigations to URLs that contain it

    // The question is recorded before the answer, so a refused navigation still shows up in
    // `questions`. With refusedURLPart "Refused", ".../landing/Refused.html" is refused and
    // ".../landing/First.html" is allowed.
    bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest& request, WebViewNavigationType type) override
    {
        questions.push_back({ request.url, type });
        return refusedURLPart.empty() || request.url.find(refusedURLPart) == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(WebView&, const Error& error) override
    {
        events.push_back("fail");
        errorCodes.push_back(error.code());
    }
    // Counts exact matches only: for events {"start", "finish", "start"}, count("start") is 2.
    size_t count(const std::string& event) const { return size_t(std::count(events.begin(), events.end(), event)); }
};

// One headless window with a web view below a 44-point strip, and a fresh server for each test.
class WebViewTest : public ::testing::Test {
protected:
    // Runs once, before any fixture builds its web view, so every test in the suite fails without
    // a display.
    static void SetUpTestSuite() { ASSERT_TRUE(registerWebKitEngine()) << "web views need a display"; }

    // The server must be up before a test loads anything; its failure text is shown if it cannot
    // start.
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE(server.start({}, &failure)) << failure;
        window->addSubview(webView);
        webView->setDelegate(&delegate);
    }
    // Only the server needs stopping; the window, screen and view go with the fixture's members.
    void TearDown() override { server.stop(); }

    // For example url("/landing/Hello.html") is the server's base URL followed by that path.
    std::string url(const std::string& path) const { return server.baseURL() + path; }

    // A request with only its URL set; timeout and cache policy keep their defaults.
    void load(const std::string& address)
    {
        URLRequest request;
        request.url = address;
        webView->loadRequest(request);
    }

    // Turns the main run loop so the engine's callbacks can arrive; tests treat a false result as
    // the condition not coming true within `patience`.
    bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, patience); }

    // Counts all events, so after a first load waitForEvents(4) waits for the second page's start
    // and finish.
    bool waitForEvents(size_t count)
    {
        return waitFor([&] { return delegate.events.size() >= count; });
    }

    // "<no answer>" stands for a wait that ran out, apart from "", which the view gives as a real
    // answer for undefined, objects and errors.
    std::string evaluate(const std::string& script)
    {
        std::optional<std::string> result;
        webView->stringByEvaluatingJavaScriptFromString(script, [&](std::string value) { result = std::move(value); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        return result.value_or("<no answer>");
    }

    // A link on the page, clicked by script as a user's tap would click it.
    void clickLinkTo(const std::string& address, const std::string& target = "_self")
    {
        // The address and target are pasted between single quotes, so they must not hold one.
        // Prepending makes this link the page's first `a`, the one the next script finds; each
        // script ends in 'ok' so it answers with a plain string.
        evaluate("var a = document.createElement('a'); a.href = '" + address + "'; a.target = '" + target
            + "'; a.textContent = 'next'; document.body.prepend(a); 'ok'");
        // A click on the element takes the engine's own way for links, so the delegate is asked
        // with LinkClicked, as the tests below expect.
        evaluate("document.querySelector('a').click(); 'ok'");
    }

    // Members are built in this order: the screen is handed the window's pointer, so the window
    // comes first and is destroyed after it.
    zapri::server::ReferenceAdServer server;
    Ref<Window> window = Window::create({ 0, 0, 320, 480 });
    HeadlessScreen screen { window.get() };
    // Fills the window below its top 44 points: 44 + 416 = 480.
    Ref<WebView> webView = WebView::create({ 0, 44, 320, 416 });
    RecordingDelegate delegate;
};

// A first load: one question of type Other, then start and finish, the title, no history, a
// snapshot at the view's size and the page on the screen.
TEST_F(WebViewTest, LoadsAPageAndReadsItsTitle)
{
    std::string address = url("/landing/Hello.html");
    load(address);
    // Already true straight after loadRequest, before the run loop has turned once.
    EXPECT_TRUE(webView->isLoading());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "start", "finish" }));
    ASSERT_EQ(delegate.questions.size(), 1u);
    EXPECT_EQ(delegate.questions[0].url, address);
    // A load the code asked for is reported as Other, not as a link click.
    EXPECT_EQ(delegate.questions[0].type, WebViewNavigationType::Other);
    // The title can arrive after "finish", so it is waited for rather than read at once.
    EXPECT_TRUE(waitFor([&] { return webView->title() == "Zapri landing page: Hello"; })) << webView->title();
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->request().url, address);
    EXPECT_FALSE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());

    // The page as the engine paints it, at the view's size.
    RefPtr<Image> picture;
    bool answered = false;
    // The snapshot is the view's 320 by 416, not the window's 320 by 480.
    webView->takeSnapshot([&](RefPtr<Image> image) {
        picture = std::move(image);
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 320);
    EXPECT_EQ(picture->height(), 416);

    // The screen's picture holds the page at the view's place as the page
    // last painted on the display (which may come after the snapshot): the
    // page's white background under its dark heading.
    auto darkInHeading = [&] {
        // On the screen the view starts at y 44, so rows 44 to 143 are the page's first 100 rows.
        // Each pixel's RGB part, alpha masked off, is compared as one number against the
        // threshold.
        Ref<Image> screenPicture = screen.snapshot();
        size_t count = 0;
        for (int y = 44; y < 144; ++y) {
            for (int x = 0; x < 320; ++x)
                count += (pixelAt(*screenPicture, x, y) & 0xffffff) < 0x404040;
        }
        return count;
    };
    // Waited for, as the screen can be painted later than the snapshot was taken.
    EXPECT_TRUE(waitFor([&] { return darkInHeading() > 500; }));
    // Screen point (300, 440) is view point (300, 396), since 440 - 44 = 396: both are expected to
    // be opaque white.
    EXPECT_EQ(pixelAt(*screen.snapshot(), 300, 440), 0xffffffffu);
    EXPECT_EQ(pixelAt(*picture, 300, 396), 0xffffffffu);
}

// A link click adds history; back and forward then move through it.
TEST_F(WebViewTest, LinkClickEnablesBackAndForward)
{
    std::string first = url("/landing/First.html");
    std::string second = url("/landing/Second.html");
    load(first);
    ASSERT_TRUE(waitForEvents(2));

    clickLinkTo(second);
    // The two events after the first load's pair are the click's start and finish.
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "start", "finish", "start", "finish" }));
    ASSERT_EQ(delegate.questions.size(), 2u);
    EXPECT_EQ(delegate.questions[1].url, second);
    EXPECT_EQ(delegate.questions[1].type, WebViewNavigationType::LinkClicked);
    EXPECT_EQ(webView->request().url, second);
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());

    webView->goBack();
    // Going back loads the first page again; the wait needs its URL, the end of loading and
    // forward history to hold together.
    ASSERT_TRUE(waitFor([&] { return webView->request().url == first && !webView->isLoading() && webView->canGoForward(); }));
    EXPECT_FALSE(webView->canGoBack());
    // History moves are asked about with their own type.
    EXPECT_EQ(delegate.questions.back().type, WebViewNavigationType::BackForward);

    webView->goForward();
    ASSERT_TRUE(waitFor([&] { return webView->request().url == second && !webView->isLoading(); }));
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());
}

// A link to a new window ("_blank") loads in this same view.
TEST_F(WebViewTest, NewWindowRequestLoadsInTheView)
{
    std::string second = url("/landing/Second.html");
    load(url("/landing/First.html"));
    ASSERT_TRUE(waitForEvents(2));

    // The expected two questions mean the new window's request is asked about once, not again when
    // it loads in the view.
    clickLinkTo(second, "_blank");
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "start", "finish", "start", "finish" }));
    // Asked once, for the request of a new window.
    ASSERT_EQ(delegate.questions.size(), 2u);
    EXPECT_EQ(delegate.questions[1].url, second);
    EXPECT_EQ(delegate.questions[1].type, WebViewNavigationType::LinkClicked);
    EXPECT_EQ(webView->request().url, second);
}

// A refused link click leaves the view on its page with no load and no history.
TEST_F(WebViewTest, RefusedNavigationDoesNotHappen)
{
    std::string first = url("/landing/First.html");
    // Set before the first load, which passes since "First.html" does not contain "Refused".
    delegate.refusedURLPart = "Refused";
    load(first);
    ASSERT_TRUE(waitForEvents(2));

    clickLinkTo(url("/landing/Refused.html"));
    // Waited on the question count, since a refused navigation gives no "start" to wait for.
    ASSERT_TRUE(waitFor([&] { return delegate.questions.size() == 2; }));
    EXPECT_EQ(delegate.questions[1].type, WebViewNavigationType::LinkClicked);
    // One more round trip to the page: it is still the first one.
    EXPECT_EQ(evaluate("location.href"), first);
    EXPECT_EQ(webView->request().url, first);
    // Only the first page's load ever started.
    EXPECT_EQ(delegate.count("start"), 1u);
    EXPECT_FALSE(webView->canGoBack());
}

// A connection refused at the host ends in one failure, CannotConnectToHost, and no finish.
TEST_F(WebViewTest, RefusedConnectionFailsWithCannotConnect)
{
    // A port that nobody listens on: bound, then closed again.
    int socketDescriptor = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketDescriptor, 0);
    // Port 0 asks the kernel for any free loopback port; getsockname then reads back the one
    // chosen.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(socketDescriptor, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The socket is closed without ever listening, leaving its port free.
    close(socketDescriptor);

    // ntohs turns the port from network byte order into the number the URL needs.
    load("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/landing/Closed.html");
    ASSERT_TRUE(waitFor([&] { return delegate.count("fail") == 1; }));
    EXPECT_EQ(delegate.errorCodes, (std::vector<int> { URLErrorCode::CannotConnectToHost }));
    EXPECT_EQ(delegate.count("finish"), 0u);
    EXPECT_FALSE(webView->isLoading());
}

// A scheme the engine does not handle fails with UnsupportedURL.
TEST_F(WebViewTest, UnsupportedSchemeFailsWithUnsupportedURL)
{
    load("zapri-nothing://page");
    ASSERT_TRUE(waitFor([&] { return delegate.count("fail") == 1; }));
    EXPECT_EQ(delegate.errorCodes, (std::vector<int> { URLErrorCode::UnsupportedURL }));
    EXPECT_EQ(delegate.count("finish"), 0u);
}

// A load that gets no response fails with TimedOut once the platform clock reaches the request's
// timeout.
TEST_F(WebViewTest, LoadThatOutlastsItsTimeOutFailsWithTimedOut)
{
    // Fault::hang() is set on "/landing/Slow", which the request for Slow.html below is expected
    // to hit, so only the timeout can end that load.
    server.setFault("/landing/Slow", zapri::server::Fault::hang());
    ManualClock clock;
    // The RestoreClock below is destroyed before `clock`, and also when an ASSERT returns early,
    // so the platform never keeps a pointer to a gone clock.
    Clock::setCurrent(&clock);
    struct RestoreClock {
        ~RestoreClock() { Clock::setCurrent(nullptr); }
    } restoreClock;
    URLRequest request;
    request.url = url("/landing/Slow.html");
    // Five seconds on the manual clock: 4.9 leaves the load going, 0.1 more reaches exactly 5.0.
    request.timeout = 5;
    request.cachePolicy = URLRequestCachePolicy::ReloadIgnoringCacheData;
    webView->loadRequest(request);
    // The clock moves only after the load has started.
    ASSERT_TRUE(waitFor([&] { return delegate.count("start") == 1; }));
    clock.advance(4.9);
    EXPECT_TRUE(webView->isLoading());
    EXPECT_EQ(delegate.count("fail"), 0u);
    clock.advance(0.1);
    // The failure arrives through the run loop, so it is waited for rather than read at once.
    EXPECT_TRUE(waitFor([&] { return delegate.count("fail") == 1; }));
    EXPECT_EQ(delegate.errorCodes, (std::vector<int> { URLErrorCode::TimedOut }));
    EXPECT_FALSE(webView->isLoading());
}

// Each redirect is asked about, and an endless chain ends in HTTPTooManyRedirects without a
// finish.
TEST_F(WebViewTest, RedirectsAreAskedAboutAndALoopFails)
{
    load(url("/redirect/loop/a"));
    ASSERT_TRUE(waitFor([&] { return delegate.count("fail") == 1; }));
    EXPECT_EQ(delegate.errorCodes, (std::vector<int> { URLErrorCode::HTTPTooManyRedirects }));
    // Checked first, so the indexing below stays inside the vector. Question 0 is the load of
    // /redirect/loop/a, 1 its redirect to b, 2 b's redirect back to a.
    ASSERT_GE(delegate.questions.size(), 3u);
    EXPECT_EQ(delegate.questions[1].url, url("/redirect/loop/b"));
    EXPECT_EQ(delegate.questions[2].url, url("/redirect/loop/a"));
    EXPECT_EQ(delegate.count("finish"), 0u);
}

// Script results come back as text: numbers as script prints them, booleans as "true", and
// undefined, null, objects, thrown errors and syntax errors all as "".
TEST_F(WebViewTest, ScriptResultsAsStrings)
{
    load(url("/landing/Scripts.html"));
    ASSERT_TRUE(waitForEvents(2));
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        { "document.title", "Zapri landing page: Scripts" },
        { "'a' + \"'\" + 'b'", "a'b" },
        { "1 + 2", "3" },
        { "1 / 4", "0.25" },
        { "3 > 2", "true" },
        { "undefined", "" },
        { "null", "" },
        { "({ a: 1 })", "" },
        { "throw new Error('no')", "" },
        { "this is not a script", "" },
    };
    // The script is printed with a failure to name the case.
    for (const auto& item : cases)
        EXPECT_EQ(evaluate(item.script), item.result) << item.script;
}

// Arguments reach a function body as values, never pasted into its text.
TEST_F(WebViewTest, FunctionArgumentsArriveAsValues)
{
    load(url("/landing/Arguments.html"));
    ASSERT_TRUE(waitForEvents(2));
    // Like evaluate, but with named arguments passed beside the body; "<no answer>" again marks a
    // wait that ran out.
    auto call = [&](const std::string& body, std::vector<std::pair<std::string, std::string>> arguments) {
        std::optional<std::string> result;
        webView->callAsyncJavaScriptFunction(body, std::move(arguments), [&](std::string value) { result = std::move(value); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << body;
        return result.value_or("<no answer>");
    };

    // Text that would end a string literal, a script element or a line if
    // it were pasted into the script.
    const std::string hostile = "it's \"x\" \\ \n</script><script>document.title='owned'</script>";
    // The text comes back unchanged after a trip through the page's DOM, quotes, backslash,
    // newline and script tags included.
    EXPECT_EQ(call("document.body.textContent = text; return document.body.textContent;", { { "text", hostile } }), hostile);
    // `hostile` is all ASCII, so its byte count equals the script's string length.
    EXPECT_EQ(call("return typeof text + ':' + text.length;", { { "text", hostile } }), "string:" + std::to_string(hostile.size()));
    // An unchanged title shows that the script tags in the text never ran.
    EXPECT_EQ(evaluate("document.title"), "Zapri landing page: Arguments");
    // Setting textContent left a text node and no elements in the body.
    EXPECT_EQ(evaluate("document.body.children.length"), "0");

    // An empty argument arrives as an empty string, not as missing.
    EXPECT_EQ(call("return a + '|' + b;", { { "a", "first" }, { "b", "" } }), "first|");
    EXPECT_EQ(call("return 'none';", {}), "none");
    // A promise is awaited; a body that throws answers empty.
    EXPECT_EQ(call("return new Promise(resolve => setTimeout(() => resolve(x + '!'), 10));", { { "x", "later" } }), "later!");
    EXPECT_EQ(call("throw new Error(message);", { { "message", "no" } }), "");
    // Text that is not UTF-8 cannot be a script's string: nothing runs.
    EXPECT_EQ(call("document.title = 'ran'; return 'ran';", { { "text", "caf\xe9" } }), "");
    // A string with an embedded NUL, kept by the explicit length of 3, is refused the same way.
    EXPECT_EQ(call("document.title = 'ran'; return 'ran';", { { "text", std::string("a\0b", 3) } }), "");
    // Neither refused call ran its body, so the title is still the page's own.
    EXPECT_EQ(evaluate("document.title"), "Zapri landing page: Arguments");
}

// On a desktop screen the page is laid out at the view's frame and follows it when the frame
// changes.
TEST(WebViewOnDesktop, PageIsANativeChildAtTheViewsFrame)
{
    ASSERT_TRUE(registerWebKitEngine());
    zapri::server::ReferenceAdServer server;
    std::string failure;
    ASSERT_TRUE(server.start({}, &failure)) << failure;
    auto window = Window::create({ 0, 0, 320, 480 });
    DesktopScreen screen(window.get(), "web pages");
    // Placed at x 10, y 44, 300 by 200 inside the window.
    auto webView = WebView::create({ 10, 44, 300, 200 });
    window->addSubview(webView);
    RecordingDelegate delegate;
    webView->setDelegate(&delegate);
    webView->loadRequest({ .url = server.baseURL() + "/landing/Desktop.html" });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate.count("finish") == 1; }, patience));

    // The page is laid out at the view's size, and follows the view when it
    // grows.
    auto viewport = [&] {
        std::optional<std::string> result;
        webView->stringByEvaluatingJavaScriptFromString("innerWidth + 'x' + innerHeight", [&](std::string value) { result = std::move(value); });
        RunLoop::main().runUntil([&] { return result.has_value(); }, patience);
        return result.value_or("");
    };
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return viewport() == "300x200"; }, patience)) << viewport();
    // 320 by 436 fills the window below y 44, since 44 + 436 = 480.
    webView->setFrame({ 0, 44, 320, 436 });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return viewport() == "320x436"; }, patience)) << viewport();
    // The view leaves the window before the server stops.
    webView->removeFromSuperview();
    server.stop();
}

// An alert delegate that keeps the index of each button clicked, in order.
class Chooser : public Object, public AlertViewDelegate {
public:
    // adoptRef takes over the new object, so the returned Ref owns it.
    static Ref<Chooser> create() { return adoptRef(*new Chooser); }
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { chosen.push_back(index); }
    std::vector<int> chosen;
};

// Pixels here are packed ARGB, as the tests' colours show (green is 0xff00ff00): shift 16 gives
// red, 8 green, 0 blue. For example channel(0xff00ff00, 8) is 0xff.
uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xff;
}

#if ZAPRI_HAVE_XTEST
// The GTK window of the title, or null.
GtkWidget* toplevelTitled(const char* title)
{
    // Each item from the list comes with a reference that adoptGRef releases at the end of its
    // turn; g_strcmp0 also copes with windows that have no title.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto window = adoptGRef(GTK_WINDOW(g_list_model_get_item(toplevels, index)));
        if (!g_strcmp0(gtk_window_get_title(window.get()), title))
            return GTK_WIDGET(window.get()); // GTK's list keeps it
    }
    return nullptr;
}
#endif

#if ZAPRI_HAVE_XTEST
// A click of the pointer's first button at a point of the content of the
// window titled `title`, made by the X server as a user's click is, so that
// it takes GTK's whole way to the widgets. False where it cannot be made.
bool clickWithPointer(const char* title, Point point)
{
    GtkWidget* toplevel = toplevelTitled(title);
    // Displays that GDK does not run on X11 have no X server to send events through, so the click
    // is not made.
    GdkDisplay* gdkDisplay = toplevel ? gtk_widget_get_display(toplevel) : nullptr;
    if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay))
        return false;
    // The point is given in the window's content child's coordinates and turned into the
    // toplevel's.
    graphene_point_t inContent = GRAPHENE_POINT_INIT(float(point.x), float(point.y));
    graphene_point_t inWindow;
    if (!gtk_widget_compute_point(gtk_window_get_child(GTK_WINDOW(toplevel)), toplevel, &inContent, &inWindow))
        return false;
    double surfaceX = 0, surfaceY = 0;
    // The surface transform adds the offset between the toplevel widget and its surface.
    gtk_native_get_surface_transform(GTK_NATIVE(toplevel), &surfaceX, &surfaceY);
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    int rootX = 0, rootY = 0;
    XWindow child = 0;
    // Rounded to whole pixels in root window coordinates, the ones XTest moves the pointer in.
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(toplevel))), DefaultRootWindow(display),
        int(std::lround(inWindow.x + surfaceX)), int(std::lround(inWindow.y + surfaceY)), &rootX, &rootY, &child);
    // Screen -1 means the current screen; the pointer moves there first so the press and release
    // of button 1 land on that point. XFlush sends them without waiting for the server.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return true;
}
#endif

#if ZAPRI_HAVE_XTEST
// Keys pressed and released one after the other by the X server, as a
// user's keyboard does, with the pointer over the window titled `title`
// (without a window manager the keyboard follows the pointer). False where
// they cannot be made.
bool typeWithKeyboard(const char* title, const std::vector<KeySym>& keys)
{
    // Finds the window and display the same way clickWithPointer does, with the same reasons to
    // give up.
    GtkWidget* toplevel = toplevelTitled(title);
    GdkDisplay* gdkDisplay = toplevel ? gtk_widget_get_display(toplevel) : nullptr;
    if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay))
        return false;
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    XWindow surface = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(toplevel)));
    int rootX = 0, rootY = 0;
    XWindow child = 0;
    // Twenty pixels in from the surface's corner puts the pointer over the window, where the
    // keyboard follows it.
    XTranslateCoordinates(display, surface, DefaultRootWindow(display), 20, 20, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    // Focus is also set outright on the window's surface.
    XSetInputFocus(display, surface, RevertToPointerRoot, CurrentTime);
    for (KeySym key : keys) {
        // Zero when no keycode of the keyboard map carries this key.
        KeyCode code = XKeysymToKeycode(display, key);
        if (!code) {
            // A key the virtual keyboard lacks (a dead key) goes on a
            // keycode that has nothing.
            int minimum = 0, maximum = 0;
            XDisplayKeycodes(display, &minimum, &maximum);
            // Tries keycodes from the highest down and maps the key onto the first whose first
            // level is NoSymbol; XSync makes the new mapping take effect before the key is sent.
            for (int candidate = maximum; candidate >= minimum && !code; --candidate) {
                if (XkbKeycodeToKeysym(display, KeyCode(candidate), 0, 0) == NoSymbol) {
                    XChangeKeyboardMapping(display, candidate, 1, &key, 1);
                    XSync(display, False);
                    code = KeyCode(candidate);
                }
            }
        }
        if (!code)
            return false;
        // Each key is pressed and released before the next, as one finger would type it.
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XFlush(display);
    return true;
}
#endif

// Turns each search bar message into one line of text, so a whole session compares as one vector.
struct SearchRecorder final : SearchBarDelegate {
    std::vector<std::string> messages;
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { messages.push_back("changed " + text); }
    void searchBarSearchButtonClicked(SearchBar& bar) override { messages.push_back("search " + bar.text()); }
    void searchBarCancelButtonClicked(SearchBar&) override { messages.push_back("cancel"); }
};

// Keys from the X server reach the search bar through GTK's input method as text changes, search
// and cancel.
TEST(SearchBarOnDesktop, TakesTextFromTheRealKeyboardThroughTheInputMethod)
{
#if ZAPRI_HAVE_XTEST
    auto window = Window::create({ 0, 0, 320, 480 });
    auto bar = SearchBar::create({ 0, 0, 320, 44 });
    SearchRecorder recorder;
    bar->setDelegate(&recorder);
    window->addSubview(bar);
    window->makeKeyAndVisible();
    constexpr const char* title = "search bar keyboard";
    DesktopScreen screen { window.get(), title };
    // The bar must be first responder for the keys to reach it.
    ASSERT_TRUE(bar->becomeFirstResponder());
    // Until the window is mapped and has the keyboard, keys go nowhere:
    // a first letter is sent again until one arrives, and any others on
    // their way are let in before the test starts.
    for (int attempt = 0; attempt < 100 && bar->text().empty(); ++attempt) {
        // Each attempt sends one "h" and waits 0.2 seconds; 100 attempts allow about 20 seconds.
        ASSERT_TRUE(typeWithKeyboard(title, { XK_h }));
        RunLoop::main().runUntil([&] { return !bar->text().empty(); }, 0.2);
    }
    ASSERT_FALSE(bar->text().empty()) << "no key reached the window";
    // A condition that never holds makes this a plain 0.3-second turn of the run loop, to let in
    // late keys.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    bar->setText("");
    // Cleared after setText, so only the keys below are counted.
    recorder.messages.clear();
    // Expected one by one: o gives "changed o", k "changed ok", BackSpace "changed o", n "changed
    // on", Return "search on", Escape "cancel", six messages in all.
    ASSERT_TRUE(typeWithKeyboard(title, { XK_o, XK_k, XK_BackSpace, XK_n, XK_Return, XK_Escape }));
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return recorder.messages.size() >= 6; }, patience));
    EXPECT_EQ(recorder.messages, (std::vector<std::string> { "changed o", "changed ok", "changed o", "changed on", "search on", "cancel" }));

    // A dead key and a letter compose one character, which arrives whole.
    recorder.messages.clear();
    // Added to the "on" left from the last round, and expected as one change, not two.
    ASSERT_TRUE(typeWithKeyboard(title, { XK_dead_acute, XK_e }));
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !recorder.messages.empty(); }, patience));
    EXPECT_EQ(recorder.messages, std::vector<std::string> { "changed on\xC3\xA9" });
    window->removeFromScreen();
#else
    GTEST_SKIP() << "real keys need XTest";
#endif
}

// A desktop window on black whose page, from the reference network, shows
// nothing but green.
class WebViewOnDesktopPicture : public ::testing::Test {
protected:
    // Before the fixture makes its web view.
    static void SetUpTestSuite() { ASSERT_TRUE(registerWebKitEngine()) << "web views need a display"; }

    // The black window shows wherever nothing covers it. The script empties the body and paints
    // the root pure green, so every page pixel has a known colour, and the wait makes sure the
    // screen shows it before a test begins.
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE(server.start({}, &failure)) << failure;
        window->setBackgroundColor(Color::black());
        window->addSubview(webView);
        webView->setDelegate(&delegate);
        webView->loadRequest({ .url = server.baseURL() + "/landing/Green.html" });
        ASSERT_TRUE(waitFor([&] { return delegate.count("finish") == 1; }));
        ASSERT_EQ(evaluate("document.body.replaceChildren(); document.documentElement.style.background = '#00ff00'; 'ok'"), "ok");
        ASSERT_TRUE(waitFor([&] { return pixel(pageMiddle) == 0xff00ff00u; })) << std::hex << pixel(pageMiddle);
    }
    void TearDown() override
    {
        webView->removeFromSuperview();
        server.stop();
    }

    bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, patience); }

    std::string evaluate(const std::string& script)
    {
        std::optional<std::string> result;
        webView->stringByEvaluatingJavaScriptFromString(script, [&](std::string value) { result = std::move(value); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        return result.value_or("<no answer>");
    }

    // With no picture yet it answers 0, which matches no colour the tests wait for, so the waits
    // go on.
    uint32_t pixel(Point point)
    {
        RefPtr<Image> picture = screen.windowPicture();
        return picture ? pixelAt(*picture, int(point.x), int(point.y)) : 0;
    }

    zapri::server::ReferenceAdServer server;
    Ref<Window> window = Window::create({ 0, 0, 320, 480 });
    // The name the XTest helpers look for among GTK's windows.
    static constexpr const char* title = "pages under our views";
    DesktopScreen screen { window.get(), title };
    Ref<WebView> webView = WebView::create({ 0, 44, 320, 436 });
    RecordingDelegate delegate;
    // Inside the page's frame, which covers y 44 to 480.
    static constexpr Point pageMiddle { 160, 300 };
};

// An alert over the page is drawn above it, and presses on it go to the alert and not the page.
TEST_F(WebViewOnDesktopPicture, AlertOverThePageIsDrawnAboveItAndTakesItsPresses)
{
    Rect alertFrame;
    Point cancelButton;
    auto chooser = Chooser::create();
    {
        auto alert = AlertView::create("Whoops", "The page could not be shown.", "OK");
        alert->setDelegate(chooser.ptr());
        alert->show();
        // Only the alert's frame and its button's centre outlive the block, both turned into the
        // coordinates the screen's pictures and presses use.
        alertFrame = alert->convertRectTo(alert->bounds(), nullptr);
        Rect button = alert->convertRectTo(alert->buttonFrame(0), nullptr);
        cancelButton = { button.midX(), button.midY() };
    }
    // Inside the alert's box, left of its text: its dark blue, on top.
    Point inBox { alertFrame.minX() + 6, alertFrame.midY() };
    // Blue more than 20 above green, and green under 60.
    auto isAlertBlue = [](uint32_t value) { return channel(value, 0) > channel(value, 8) + 20 && channel(value, 8) < 60; };
    EXPECT_TRUE(waitFor([&] { return isAlertBlue(pixel(inBox)); })) << std::hex << pixel(inBox);
    // Beside it, the page under the backdrop's dimming, dimmed once.
    uint32_t dimmed = pixel({ 20, 60 });
    // Red and blue stay 0; green is expected near 153, within 3.
    EXPECT_EQ(channel(dimmed, 16), 0u) << std::hex << dimmed;
    EXPECT_NEAR(double(channel(dimmed, 8)), 153, 3) << std::hex << dimmed;
    EXPECT_EQ(channel(dimmed, 0), 0u) << std::hex << dimmed;

    // A press on the button is ours, the alert's, and chooses it.
    EXPECT_EQ(screen.beginPress(cancelButton), DesktopScreen::PressOwner::Views);
    screen.endPress(cancelButton);
    EXPECT_EQ(chooser->chosen, (std::vector<int> { 0 }));

    // With the alert gone, the page shows again and presses there are its.
    EXPECT_TRUE(waitFor([&] { return pixel(inBox) == 0xff00ff00u; })) << std::hex << pixel(inBox);
    // The same point now belongs to the page, and the chooser hears nothing more.
    EXPECT_EQ(screen.beginPress(cancelButton), DesktopScreen::PressOwner::Page);
    screen.endPress(cancelButton);
    EXPECT_EQ(chooser->chosen, (std::vector<int> { 0 }));
}

// A real click on the page reaches it; one on an alert's button goes to the alert alone.
TEST_F(WebViewOnDesktopPicture, RealClicksGoToThePageUnlessAnAlertIsOverIt)
{
#if ZAPRI_HAVE_XTEST
    // The page counts its mousedown events in window.presses.
    ASSERT_EQ(evaluate("window.presses = 0; addEventListener('mousedown', () => ++presses); 'ok'"), "ok");
    Point onPage { 160, 100 };
    // (160, 100) lies on the page, which starts at y 44.
    ASSERT_TRUE(clickWithPointer(title, onPage));
    EXPECT_TRUE(waitFor([&] { return evaluate("presses") == "1"; })) << evaluate("presses");

    auto chooser = Chooser::create();
    Point cancelButton;
    {
        auto alert = AlertView::create("Whoops", "The page could not be shown.", "OK");
        alert->setDelegate(chooser.ptr());
        alert->show();
        Rect button = alert->convertRectTo(alert->buttonFrame(0), nullptr);
        cancelButton = { button.midX(), button.midY() };
    }
    ASSERT_TRUE(clickWithPointer(title, cancelButton));
    EXPECT_TRUE(waitFor([&] { return chooser->chosen == std::vector<int> { 0 }; }));
    // The count stayed at 1, so the click on the button never reached the page.
    EXPECT_EQ(evaluate("presses"), "1");
    // The page is the page again.
    ASSERT_TRUE(clickWithPointer(title, cancelButton));
    EXPECT_TRUE(waitFor([&] { return evaluate("presses") == "2"; })) << evaluate("presses");
    EXPECT_EQ(chooser->chosen, (std::vector<int> { 0 }));
#else
    GTEST_SKIP() << "real clicks need XTest";
#endif
}

// Views added after the page draw above it and take its presses; views put below it stay under it.
TEST_F(WebViewOnDesktopPicture, ViewsAfterThePageAreDrawnAboveIt)
{
    // At 140, 280, 40 by 40 it covers pageMiddle (160, 300).
    auto spinner = View::create({ 140, 280, 40, 40 });
    spinner->setBackgroundColor(Color::fromRGBA(1, 0, 0, 1));
    window->addSubview(spinner);
    // A view before the page stays under it.
    auto under = View::create({ 20, 200, 40, 40 });
    under->setBackgroundColor(Color::fromRGBA(0, 0, 1, 1));
    // At 20, 200, 40 by 40 it covers (40, 220), but below the web view.
    window->insertSubviewBelow(under, webView);
    // Red at pageMiddle: the spinner is drawn over the green page.
    EXPECT_TRUE(waitFor([&] { return pixel(pageMiddle) == 0xffff0000u; })) << std::hex << pixel(pageMiddle);
    // Still green at (40, 220): the blue view under the page does not show.
    EXPECT_EQ(pixel({ 40, 220 }), 0xff00ff00u);
    // Presses follow the same order: pageMiddle to the views, (40, 220) to the page.
    EXPECT_EQ(screen.beginPress(pageMiddle), DesktopScreen::PressOwner::Views);
    screen.endPress(pageMiddle);
    EXPECT_EQ(screen.beginPress({ 40, 220 }), DesktopScreen::PressOwner::Page);
    screen.endPress({ 40, 220 });
    spinner->removeFromSuperview();
    under->removeFromSuperview();
}

// The page is drawn with its window's alpha, also while the alpha is animated on the platform
// clock.
TEST_F(WebViewOnDesktopPicture, PageTakesOnItsWindowsAlpha)
{
    // A window over the screen's, as a landing page comes up in.
    auto pageWindow = Window::create({ 0, 0, 320, 480 });
    // The fixture's web view is added to this window.
    pageWindow->addSubview(webView);
    // At 0.5 over the black window, green comes to about 255 × 0.5 ≈ 128, checked within 3.
    pageWindow->setAlpha(0.5);
    pageWindow->makeKeyAndVisible();
    auto isHalfGreen = [](uint32_t value) { return channel(value, 16) == 0 && channel(value, 0) == 0 && std::abs(int(channel(value, 8)) - 128) <= 3; };
    EXPECT_TRUE(waitFor([&] { return isHalfGreen(pixel(pageMiddle)); })) << std::hex << pixel(pageMiddle);
    // Faded out, the window is not drawn, and its page goes with it.
    pageWindow->setAlpha(0);
    EXPECT_TRUE(waitFor([&] { return pixel(pageMiddle) == 0xff000000u; })) << std::hex << pixel(pageMiddle);
    // Fading in, frame by frame, on the platform's clock.
    ManualClock clock;
    Clock::setCurrent(&clock);
    // Destroyed before `clock`, and on an early return too, so the platform never keeps a pointer
    // to a gone clock.
    struct RestoreClock {
        ~RestoreClock() { Clock::setCurrent(nullptr); }
    } restoreClock;
    // Alpha goes 0 to 1 in one second, linearly, on the manual clock.
    View::beginAnimations("FadeIn");
    View::setAnimationDuration(1);
    View::setAnimationCurve(AnimationCurve::Linear);
    pageWindow->setAlpha(1);
    View::commitAnimations();
    // After 0.25 s alpha is 0.25, so green is about 255 × 0.25 ≈ 64.
    clock.advance(0.25);
    auto isGreenAt = [](uint32_t value, int green) { return channel(value, 16) == 0 && channel(value, 0) == 0 && std::abs(int(channel(value, 8)) - green) <= 3; };
    EXPECT_TRUE(waitFor([&] { return isGreenAt(pixel(pageMiddle), 64); })) << std::hex << pixel(pageMiddle);
    // 0.25 + 0.5 = 0.75 s, alpha 0.75, so green is about 191.
    clock.advance(0.5);
    EXPECT_TRUE(waitFor([&] { return isGreenAt(pixel(pageMiddle), 191); })) << std::hex << pixel(pageMiddle);
    // At one second the animation ends at pure, opaque green.
    clock.advance(0.25);
    EXPECT_TRUE(waitFor([&] { return pixel(pageMiddle) == 0xff00ff00u; })) << std::hex << pixel(pageMiddle);
    pageWindow->removeFromScreen();
}

// Each page gets one web process, which ends once its view is gone.
TEST(WebViewProcess, EndsWithItsView)
{
    ASSERT_TRUE(registerWebKitEngine());
    zapri::server::ReferenceAdServer server;
    std::string failure;
    ASSERT_TRUE(server.start({}, &failure)) << failure;
    auto window = Window::create({ 0, 0, 320, 480 });
    HeadlessScreen screen(window.get());
    // The pages of the tests before have gone, and their processes end.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return webProcessCount() == 0; }, patience));
    {
        auto webView = WebView::create({ 0, 0, 320, 240 });
        window->addSubview(webView);
        RecordingDelegate delegate;
        webView->setDelegate(&delegate);
        webView->loadRequest({ .url = server.baseURL() + "/landing/Process.html" });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate.count("finish") == 1; }, patience));
        // One view with one page is counted as one web process.
        EXPECT_EQ(webProcessCount(), 1u);
        // The view leaves the window here and its Ref ends with the block, before the count is
        // waited on below.
        webView->removeFromSuperview();
    }
    EXPECT_TRUE(RunLoop::main().runUntil([] { return webProcessCount() == 0; }, patience)) << webProcessCount() << " web processes";
    server.stop();
}

// With no engine, loads fail later with Unknown and scripts answer "" at once.
TEST(WebViewWithoutEngine, FailsEveryLoad)
{
    // An empty maker leaves views made after it with no engine.
    registerWebViewEngineMaker({});
    auto webView = WebView::create({ 0, 0, 100, 100 });
    RecordingDelegate delegate;
    webView->setDelegate(&delegate);
    webView->loadRequest({ .url = "http://127.0.0.1/" });
    EXPECT_TRUE(delegate.errorCodes.empty()); // not from inside the call
    // The failure comes on a later turn of the run loop, with the code Unknown.
    RunLoop::main().runUntil([&] { return !delegate.errorCodes.empty(); }, patience);
    EXPECT_EQ(delegate.errorCodes, (std::vector<int> { URLErrorCode::Unknown }));
    EXPECT_FALSE(webView->isLoading());
    std::optional<std::string> result;
    webView->stringByEvaluatingJavaScriptFromString("1", [&](std::string value) { result = std::move(value); });
    // Read straight after the call with no run loop turned, so the empty answer came from inside
    // the call.
    EXPECT_EQ(result, "");
    result.reset();
    webView->callAsyncJavaScriptFunction("return a;", { { "a", "1" } }, [&](std::string value) { result = std::move(value); });
    EXPECT_EQ(result, "");
    // WebKit is registered again for any test that runs after this one.
    ASSERT_TRUE(registerWebKitEngine());
}

} // namespace
