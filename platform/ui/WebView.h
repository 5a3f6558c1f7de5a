// A view that shows web pages. The page itself is made by a web engine that
// a room above registers (the WebKit engine of platform/screens/web); the
// view holds the toolkit-neutral state and talks to its delegate, so the
// rooms that use web views never see the engine's toolkit. A view made
// while no engine is registered loads nothing and reports every load as
// failed with the code URLErrorCode::Unknown.
#pragma once

#include "platform/base/CompletionHandler.h"
#include "platform/base/Error.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLConnection.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class WebView;

// The error domain and codes of the URL-loading system that web views
// report their failures with; the codes are what alerts about failed pages
// look at.
inline constexpr const char* urlErrorDomain = "NSURLErrorDomain";
namespace URLErrorCode {
inline constexpr int Unknown = -1;
inline constexpr int Cancelled = -999;
inline constexpr int BadURL = -1000;
inline constexpr int TimedOut = -1001;
inline constexpr int UnsupportedURL = -1002;
inline constexpr int CannotFindHost = -1003;
inline constexpr int CannotConnectToHost = -1004;
inline constexpr int NetworkConnectionLost = -1005;
inline constexpr int HTTPTooManyRedirects = -1007;
inline constexpr int ResourceUnavailable = -1008;
inline constexpr int NotConnectedToInternet = -1009;
inline constexpr int FileDoesNotExist = -1100;
inline constexpr int CannotDecodeContentData = -1016;
inline constexpr int SecureConnectionFailed = -1200;
inline constexpr int ServerCertificateUntrusted = -1202;
} // namespace URLErrorCode

// What started a navigation.
enum class WebViewNavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other,
};

// Told about a web view's navigations. Every method has a default, so a
// delegate implements the ones it needs.
class WebViewDelegate : public virtual CanMakeWeakPtr {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every navigation of the page (loads asked for, link
    // clicks, script navigations, redirects, requests for a new window);
    // false leaves the page where it is.
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest&, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    // The error is in urlErrorDomain, with a URLErrorCode.
    virtual void webViewDidFailLoadWithError(WebView&, const Error&) { }
};

// The engine side of a web view, told what happened by its page.
class WebViewEngineClient {
public:
    virtual ~WebViewEngineClient() = default;
    virtual bool engineShouldStartLoad(const URLRequest&, WebViewNavigationType) = 0;
    virtual void engineDidStartLoad() = 0;
    virtual void engineDidFinishLoad() = 0;
    virtual void engineDidFailLoad(const Error&) = 0;
    // The page's looks changed: its title, its pixels.
    virtual void engineDidChangeAppearance() = 0;
};

// Where a web view's page shows.
struct WebViewPlacement {
    // The view's rectangle in its window, and the window's size.
    Rect frameInWindow;
    Size windowSize;
    // Whether the view and every view it lies in are shown.
    bool visible { false };
    // The opacity the page takes on: the alphas of the view, of the views
    // it lies in and of its window multiplied, as they are drawn now
    // (while a window fades in, its page fades with it).
    double alpha { 1 };

    bool operator==(const WebViewPlacement&) const = default;
};

// A page on a web engine. Made for one web view, which owns it.
class WebViewEngine {
public:
    virtual ~WebViewEngine() = default;
    virtual void loadRequest(const URLRequest&) = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    // The URL the page shows or is loading; empty before the first load.
    virtual std::string currentURL() const = 0;
    virtual std::string title() const = 0;
    virtual void evaluateScript(const std::string& script, CompletionHandler<void(std::string)>) = 0;
    // Runs the body of a function whose parameters are the arguments' names,
    // each bound to its string value.
    virtual void callFunction(const std::string& body, const std::vector<std::pair<std::string, std::string>>& arguments, CompletionHandler<void(std::string)>) = 0;
    virtual void setScalesPageToFit(bool) = 0;
    virtual void setPlacement(const WebViewPlacement&) = 0;
    // Draws the page as it was last painted into the context, in the view's
    // bounds.
    virtual void paint(GraphicsContext&, Rect bounds) = 0;
    // The page's visible area, once the engine has painted it afresh.
    virtual void takeSnapshot(CompletionHandler<void(RefPtr<Image>)>) = 0;
};

using WebViewEngineMaker = std::function<std::unique_ptr<WebViewEngine>(WebViewEngineClient&)>;
// Web views made from now on get their engine from the maker; an empty maker
// unregisters it.
void registerWebViewEngineMaker(WebViewEngineMaker);
bool hasWebViewEngine();

class WebView final : public View, private WebViewEngineClient {
public:
    static Ref<WebView> create(Rect frame = {}) { return adoptRef(*new WebView(frame)); }
    ~WebView() override;

    const char* className() const override { return "WebView"; }
    const PropertyTable& settableProperties() const override;

    WebViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(WebViewDelegate*);

    // Loads the request: its URL, its cache policy, and its time-out (a load
    // that has not finished after `timeout` seconds of the platform clock is
    // stopped and fails with URLErrorCode::TimedOut).
    void loadRequest(const URLRequest&);
    // The request of the page shown or being loaded: the one loaded last,
    // with the URL the page is at now (after redirects and navigations).
    URLRequest request() const;
    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    // The page's title, as the page last changed it; empty without one.
    std::string title() const;

    // Runs the script in the page and hands its result to the handler as a
    // string: a string as it is, a number or a boolean in its script
    // notation, and empty for undefined, null, objects and scripts that
    // throw. The page's engine runs in a process of its own, so the answer
    // comes later, on the main run loop; it always comes, empty when the
    // view has no engine or goes away first.
    void stringByEvaluatingJavaScriptFromString(const std::string& script, CompletionHandler<void(std::string)>);

    // Runs `body` as the body of a function in the page, whose parameters
    // are the names of the arguments, each holding its string value as it
    // is: text from outside is passed as a value and never becomes part of
    // the script, whatever quotes or markup it holds. The function's result
    // (a promise is awaited) reaches the handler as with
    // stringByEvaluatingJavaScriptFromString, e.g. the body
    // "return cb(link, title);" with the arguments link and title. Scripts
    // hold text, so an argument that is not UTF-8 (or holds a NUL byte)
    // cannot be passed: the function is not run and the answer is empty.
    void callAsyncJavaScriptFunction(const std::string& body, std::vector<std::pair<std::string, std::string>> arguments, CompletionHandler<void(std::string)>);

    // Whether the page is zoomed out to show its whole width (the page's
    // viewport decides when this is off).
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool);

    // The visible part of the page as the engine paints it next: for pictures
    // that must not depend on when the page last painted. Null without an
    // engine.
    void takeSnapshot(CompletionHandler<void(RefPtr<Image>)>);

    void drawRect(GraphicsContext&, Rect) override;

    // Tells the engine where the page is and how opaque it is now. Drawing
    // the view does it; a screen calls it for pages whose window it does
    // not draw (faded out), so that they fade out too.
    void updatePlacement();

protected:
    explicit WebView(Rect frame);
    void didMoveToWindow() override;
    void layoutSubviewsForBoundsChange(Size oldSize) override;

private:
    bool engineShouldStartLoad(const URLRequest&, WebViewNavigationType) override;
    void engineDidStartLoad() override;
    void engineDidFinishLoad() override;
    void engineDidFailLoad(const Error&) override;
    void engineDidChangeAppearance() override;
    void loadTimedOut(Timer&);

    WeakPtr<WebViewDelegate> m_delegate;
    std::unique_ptr<WebViewEngine> m_engine;
    URLRequest m_request;
    bool m_scalesPageToFit { false };
    TimerHandle m_timeoutTimer;
    // The load that the time-out stopped, whose cancellation is reported as
    // the time-out instead.
    bool m_stoppedForTimeout { false };
};

} // namespace platform
