/*
 * Wraps a web engine, made by a process-wide maker, behind a view. Loads, navigation, scripts and
 * snapshots go to the engine, and the view gives empty or false answers when it has none. Before
 * loading, snapshotting and drawing, and on window or size changes, the view sends the engine its
 * window rectangle, its visibility and its combined opacity. The engine reports back through the
 * private client methods, which drop the time-out timer, redraw and tell the weak delegate. A
 * time-out stops the engine and sets a flag, so the cancellation that follows reaches the delegate
 * as URLErrorCode::TimedOut.
 */
#include "platform/ui/WebView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/ui/SettableProperties.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace platform {

static WebViewEngineMaker& engineMaker()
{
    // One maker for the whole process. Registering replaces it, and only views constructed
    // afterwards see the change, since each view asks once in its constructor.
    static WebViewEngineMaker maker;
    return maker;
}

void registerWebViewEngineMaker(WebViewEngineMaker maker)
{
    engineMaker() = std::move(maker);
}

bool hasWebViewEngine()
{
    return bool(engineMaker());
}

WebView::WebView(Rect frame)
    : View(frame)
{
    // Without a maker, m_engine stays null for the view's whole life, and the methods below fall
    // back to empty or false answers.
    if (auto& maker = engineMaker())
        m_engine = maker(*this);
}

WebView::~WebView() = default;

const PropertyTable& WebView::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<WebView>("scalesPageToFit", BooleanProperty {}, &WebView::setScalesPageToFit),
        } };
    return table;
}

void WebView::setDelegate(WebViewDelegate* delegate)
{
    m_delegate = delegate ? WeakPtr<WebViewDelegate>(*delegate) : WeakPtr<WebViewDelegate> {};
}

void WebView::loadRequest(const URLRequest& request)
{
    // The time-out state is reset first, so an earlier load's timer or flag can neither stop this
    // load nor rewrite its error.
    m_request = request;
    m_stoppedForTimeout = false;
    m_timeoutTimer = nullptr;
    if (!m_engine) {
        // Nothing can load this; say so the way a failed load does, later,
        // as an engine would.
        callOnMainThread([weakThis = WeakPtr<WebView> { *this }] {
            RefPtr<WebView> protectedThis = weakThis.get();
            if (!protectedThis)
                return;
            if (auto* delegate = protectedThis->m_delegate.get())
                delegate->webViewDidFailLoadWithError(*protectedThis, Error::create(urlErrorDomain, URLErrorCode::Unknown, "There is no web engine."));
        });
        return;
    }
    updatePlacement();
    m_engine->loadRequest(request);
    // A timer is made only when a time-out was asked for and the engine is still loading once
    // started; a timeout of 0 or less means none.
    if (request.timeout > 0 && m_engine->isLoading()) {
        WeakPtr<WebView> weakThis { *this };
        m_timeoutTimer = Timer::scheduledTimer(request.timeout, Repeats::No, [weakThis](Timer& timer) {
            if (auto* view = weakThis.get())
                view->loadTimedOut(timer);
        });
    }
}

void WebView::loadTimedOut(Timer&)
{
    if (!m_engine || !m_engine->isLoading())
        return;
    // Set before stopping, so the cancellation the engine reports, whenever it comes, finds the
    // flag and is turned into a time-out.
    m_stoppedForTimeout = true;
    m_engine->stopLoading();
}

URLRequest WebView::request() const
{
    // The stored request keeps its cache policy and time-out. Only its URL is replaced, and only
    // when the engine reports a non-empty one.
    URLRequest request = m_request;
    if (m_engine) {
        if (auto url = m_engine->currentURL(); !url.empty())
            request.url = std::move(url);
    }
    return request;
}

bool WebView::isLoading() const
{
    return m_engine && m_engine->isLoading();
}

bool WebView::canGoBack() const
{
    return m_engine && m_engine->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_engine && m_engine->canGoForward();
}

void WebView::goBack()
{
    if (m_engine)
        m_engine->goBack();
}

void WebView::goForward()
{
    if (m_engine)
        m_engine->goForward();
}

void WebView::reload()
{
    if (m_engine)
        m_engine->reload();
}

void WebView::stopLoading()
{
    // A stop asked for by the caller leaves m_stoppedForTimeout unset, so its cancellation reaches
    // the delegate as URLErrorCode::Cancelled.
    m_timeoutTimer = nullptr;
    if (m_engine)
        m_engine->stopLoading();
}

std::string WebView::title() const
{
    return m_engine ? m_engine->title() : std::string {};
}

void WebView::stringByEvaluatingJavaScriptFromString(const std::string& script, CompletionHandler<void(std::string)> completion)
{
    if (!m_engine) {
        completion({});
        return;
    }
    m_engine->evaluateScript(script, std::move(completion));
}

void WebView::callAsyncJavaScriptFunction(const std::string& body, std::vector<std::pair<std::string, std::string>> arguments, CompletionHandler<void(std::string)> completion)
{
    if (!m_engine) {
        completion({});
        return;
    }
    m_engine->callFunction(body, arguments, std::move(completion));
}

void WebView::setScalesPageToFit(bool scales)
{
    // Kept even without an engine, so the getter reports what was set.
    m_scalesPageToFit = scales;
    if (m_engine)
        m_engine->setScalesPageToFit(scales);
}

void WebView::takeSnapshot(CompletionHandler<void(RefPtr<Image>)> completion)
{
    if (!m_engine) {
        completion(nullptr);
        return;
    }
    // Placement comes first, so the engine paints the page where the view is now.
    updatePlacement();
    m_engine->takeSnapshot(std::move(completion));
}

void WebView::drawRect(GraphicsContext& context, Rect rect)
{
    View::drawRect(context, rect);
    if (!m_engine)
        return;
    // Drawing is when the view's place in its window is known for sure
    // (frames of the views above it may have changed since).
    updatePlacement();
    m_engine->paint(context, bounds());
}

void WebView::didMoveToWindow()
{
    updatePlacement();
}

void WebView::layoutSubviewsForBoundsChange(Size oldSize)
{
    View::layoutSubviewsForBoundsChange(oldSize);
    updatePlacement();
}

void WebView::updatePlacement()
{
    if (!m_engine)
        return;
    Window* window = this->window();
    if (!window) {
        // Outside a window, the page is placed at the view's own bounds, hidden and fully
        // transparent.
        m_engine->setPlacement({ .frameInWindow = bounds(), .windowSize = bounds().size, .visible = false, .alpha = 0 });
        return;
    }
    // As the screens draw: the presentation values at the clock's time.
    double time = Clock::current().monotonicTime();
    bool visible = true;
    double alpha = 1;
    // Walks up to the root, the window included. One hidden view anywhere hides the page, and
    // opacities multiply: 0.5 for the view, 1 for its superview and 0.8 for the window give 0.4.
    for (View* view = this; view; view = view->superview()) {
        visible = visible && !view->isHidden();
        alpha *= view->layer().presentationValues(time).opacity;
    }
    m_engine->setPlacement({ .frameInWindow = convertRectTo(bounds(), window), .windowSize = window->bounds().size, .visible = visible, .alpha = std::clamp(alpha, 0.0, 1.0) });
}

bool WebView::engineShouldStartLoad(const URLRequest& request, WebViewNavigationType type)
{
    // Keeps the view alive while the delegate runs, even if the delegate drops every other
    // reference to it.
    Ref<WebView> protectedThis { *this };
    if (auto* delegate = m_delegate.get())
        return delegate->webViewShouldStartLoadWithRequest(*this, request, type);
    return true;
}

void WebView::engineDidStartLoad()
{
    Ref<WebView> protectedThis { *this };
    setNeedsDisplay();
    if (auto* delegate = m_delegate.get())
        delegate->webViewDidStartLoad(*this);
}

void WebView::engineDidFinishLoad()
{
    Ref<WebView> protectedThis { *this };
    m_timeoutTimer = nullptr;
    setNeedsDisplay();
    if (auto* delegate = m_delegate.get())
        delegate->webViewDidFinishLoad(*this);
}

void WebView::engineDidFailLoad(const Error& error)
{
    Ref<WebView> protectedThis { *this };
    m_timeoutTimer = nullptr;
    setNeedsDisplay();
    auto* delegate = m_delegate.get();
    // exchange clears the flag in every case. So only the one failure after a time-out stop is
    // rewritten, and only when it is a cancellation; any other error passes through unchanged.
    if (std::exchange(m_stoppedForTimeout, false) && error.code() == URLErrorCode::Cancelled) {
        if (delegate)
            delegate->webViewDidFailLoadWithError(*this, Error::create(urlErrorDomain, URLErrorCode::TimedOut, "The request timed out."));
        return;
    }
    if (delegate)
        delegate->webViewDidFailLoadWithError(*this, error);
}

void WebView::engineDidChangeAppearance()
{
    setNeedsDisplay();
}

} // namespace platform
