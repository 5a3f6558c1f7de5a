/*
 * Runs the canvas panel's page: startLoadingCanvas fetches the canvas page and shows a spinner,
 * and the first finished load asks the page through script whether `zapri` exists. A yes hands
 * over the link and title and clears m_initialLoad. A no, or a failed load before that point,
 * closes the panel through the controller's dismiss operation. m_zapriCheckPending keeps only one
 * check in flight and lets a failure void an answer that arrives late. Each navigation to a
 * "zapri" link is cancelled and run as a command instead.
 */
#include "landing/ZapriCanvasWebView.h"

#include "adcore/ZapriEndpoints.h"
#include "platform/base/StringUtilities.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"

#include <optional>
#include <utility>

namespace zapri {

using platform::Rect;

namespace {

constexpr const char* canvasPagePath = "/static/iphone/canvas.html";
constexpr double canvasPageTimeout = 600;
constexpr const char* canvasUrlSuffix = "#sdk";
constexpr const char* commandScheme = "zapri";

// Replaces the %XX escapes of ASCII text. Nothing when the text is not
// ASCII, an escape is not followed by two hex digits or stands for a byte
// beyond ASCII.
std::optional<std::string> replacingPercentEscapesAsASCII(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte > 0x7f)
            return std::nullopt;
        if (byte != '%') {
            result.push_back(char(byte));
            continue;
        }
        // An escape needs two characters after "%": "%4" at the end fails, while "%41" gives "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = platform::hexDigitValue(text[i + 1]);
        int low = platform::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        int decoded = high * 16 + low;
        // A well-formed escape above 0x7f, such as "%FF", fails as well.
        if (decoded > 0x7f)
            return std::nullopt;
        result.push_back(char(decoded));
        i += 2;
    }
    return result;
}

// The scheme as the link spells it, before the first ":".
std::string_view schemeOf(std::string_view link)
{
    // A link without a colon gives an empty scheme, which never matches "zapri". The compare is
    // exact, so case counts.
    size_t colon = link.find(':');
    return colon == std::string_view::npos ? std::string_view {} : link.substr(0, colon);
}

} // namespace

ZapriCanvasWebView::ZapriCanvasWebView(Rect frame)
    : View(frame)
    , m_webView(platform::WebView::create(Rect { 0, 0, frame.width(), frame.height() }))
{
    // The web view fills the panel and resizes with it.
    m_webView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_webView->setDelegate(this);
    addSubview(m_webView);
}

ZapriCanvasWebView::~ZapriCanvasWebView()
{
    // The panel stops being the delegate, so that the web view does not call into a freed panel if
    // something else still holds it.
    m_webView->setDelegate(nullptr);
}

void ZapriCanvasWebView::setController(ZapriModalViewController* controller)
{
    // A null controller clears the weak reference.
    m_controller = controller ? platform::WeakPtr<ZapriModalViewController>(*controller) : platform::WeakPtr<ZapriModalViewController> {};
}

void ZapriCanvasWebView::setCanvasUrl(const platform::URL& url)
{
    m_canvasUrl = platform::URL::create(url.string() + canvasUrlSuffix);
}

void ZapriCanvasWebView::startLoadingCanvas()
{
    platform::URLRequest request;
    request.url = ZapriEndpoints::staticHost() + canvasPagePath;
    // Every cache is bypassed, so the page is fetched afresh.
    request.cachePolicy = platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    request.timeout = canvasPageTimeout;
    m_webView->loadRequest(request);

    auto indicator = platform::ActivityIndicatorView::create(platform::ActivityIndicatorView::Style::Gray);
    Rect frame = this->frame();
    // In a 320 x 295 panel the 20 x 20 indicator sits at (150, 137.5). Its tag lets
    // webViewDidFinishLoad find it later.
    indicator->setFrame({ (frame.width() - 20) * 0.5, (frame.height() - 20) * 0.5, 20, 20 });
    indicator->setTag(loadingIndicatorTag);
    indicator->startAnimating();
    addSubview(indicator);
}

void ZapriCanvasWebView::webviewIsFromZapri(platform::CompletionHandler<void(bool)> completion)
{
    // Any answer other than exactly "undefined" counts as a yes.
    m_webView->stringByEvaluatingJavaScriptFromString("typeof(zapri)",
        [completion = std::move(completion)](std::string type) mutable { completion(std::string_view(type) != "undefined"); });
}

std::map<std::string, std::string> ZapriCanvasWebView::dictionaryWithQueryString(std::string_view query)
{
    std::map<std::string, std::string> parameters;
    size_t start = 0;
    // The <= test lets the empty piece after a trailing "&" be read. An empty query gives one
    // empty piece, which is skipped. "url=a%3Db&x" gives url mapped to "a=b" and skips "x".
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view piece = query.substr(start, end - start);
        start = end + 1;

        size_t equals = piece.find('=');
        if (equals == std::string_view::npos || !equals)
            continue;
        auto key = replacingPercentEscapesAsASCII(piece.substr(0, equals));
        auto value = replacingPercentEscapesAsASCII(piece.substr(equals + 1));
        if (!key || !value)
            continue;
        parameters[std::move(*key)] = std::move(*value);
    }
    return parameters;
}

bool ZapriCanvasWebView::webViewShouldStartLoadWithRequest(platform::WebView&, const platform::URLRequest& request, platform::WebViewNavigationType)
{
    // Only zapri links are taken over; every other navigation proceeds.
    if (schemeOf(request.url) != commandScheme)
        return true;
    if (auto url = platform::URL::create(request.url))
        handleCommand(*url);
    // Command links never load, even when they do not parse.
    return false;
}

void ZapriCanvasWebView::handleCommand(const platform::URL& url)
{
    // The command is the link's host; unknown commands are ignored.
    const std::string& command = url.host();
    if (command == "launch") {
        auto parameters = dictionaryWithQueryString(url.query());
        auto link = parameters.find("url");
        // A launch without a url parameter does nothing. The value has already been unescaped by
        // dictionaryWithQueryString.
        if (link == parameters.end())
            return;
        // The application hands over only the schemes a user may be sent
        // to from an ad.
        if (auto target = platform::URL::create(link->second))
            platform::Application::shared().openURL(target->string());
        return;
    }
    if (command == "closecanvas")
        dismiss();
}

void ZapriCanvasWebView::webViewDidFinishLoad(platform::WebView&)
{
    // Only the end of the first page's load counts, and only while no check is running.
    if (!m_initialLoad || m_zapriCheckPending)
        return;
    // viewWithTag may match the panel itself; this check keeps the panel from removing itself.
    if (auto* indicator = viewWithTag(loadingIndicatorTag); indicator && indicator != this)
        indicator->removeFromSuperview();
    m_zapriCheckPending = true;
    platform::WeakPtr<ZapriCanvasWebView> weakThis { *this };
    // The panel is held weakly, because it may be gone before the script answers.
    webviewIsFromZapri([weakThis](bool isFromZapri) {
        if (auto* canvas = weakThis.get())
            canvas->zapriCheckDidFinish(isFromZapri);
    });
}

void ZapriCanvasWebView::zapriCheckDidFinish(bool isFromZapri)
{
    // A failure that closed the panel meanwhile ended the check.
    if (!std::exchange(m_zapriCheckPending, false) || !m_initialLoad)
        return;
    if (!isFromZapri) {
        dismiss();
        return;
    }
    // The flag is cleared before the call, so later load ends skip the check. A canvas link that
    // failed to parse is passed as empty text, and the script's answer is ignored.
    m_initialLoad = false;
    // The link and the title reach the page as values of the call, never
    // as text of the script: a title with quotes or markup stays text.
    std::string link = m_canvasUrl ? m_canvasUrl->string() : std::string {};
    m_webView->callAsyncJavaScriptFunction("return cb(link, title);", { { "link", std::move(link) }, { "title", m_canvasTitle } }, [](std::string) {});
}

void ZapriCanvasWebView::webViewDidFailLoadWithError(platform::WebView&, const platform::Error&)
{
    // After the handover, load failures are left to the page.
    if (!m_initialLoad)
        return;
    // Clearing this flag makes an answer that is still on its way return at once.
    m_zapriCheckPending = false;
    dismiss();
}

void ZapriCanvasWebView::dismiss()
{
    platform::RefPtr<ZapriModalViewController> controller = m_controller.get();
    // Nothing happens without a live controller and a set operation.
    if (!controller || !m_dismissSelector)
        return;
    platform::Ref<ZapriCanvasWebView> protectedThis { *this }; // the controller may let the panel go
    ((*controller).*m_dismissSelector)();
}

} // namespace zapri
