// The panel of the canvas landing page: a web view that first loads the
// canvas page of the static-content host, checks that the page carries the
// client's script object `zapri`, and hands it the canvas link and title
// through its function `cb`. From then on the page talks back by navigating
// to "zapri" links: zapri://launch?url=<escaped link> opens the link
// outside the client, zapri://closecanvas closes the panel.
#pragma once

#include "landing/ZapriModalViewController.h"
#include "platform/base/CompletionHandler.h"
#include "platform/base/Ref.h"
#include "platform/base/WeakPtr.h"
#include "platform/net/URL.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <map>
#include <string>
#include <string_view>

namespace zapri {

// The platform's web view is final, so the panel is a view that fills
// itself with one and is that web view's delegate.
class ZapriCanvasWebView final : public platform::View, public platform::WebViewDelegate {
public:
    // What the panel calls on its controller to close itself.
    using DismissOperation = void (ZapriModalViewController::*)();

    // The tag of the loading indicator.
    static constexpr int loadingIndicatorTag = 1;

    static platform::Ref<ZapriCanvasWebView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriCanvasWebView(frame)); }
    ~ZapriCanvasWebView() override;

    const char* className() const override { return "ZapriCanvasWebView"; }

    // Held weakly: the controller owns the panel.
    ZapriModalViewController* controller() const { return m_controller.get(); }
    void setController(ZapriModalViewController*);
    DismissOperation dismissSelector() const { return m_dismissSelector; }
    void setDismissSelector(DismissOperation operation) { m_dismissSelector = operation; }

    // The canvas link, with "#sdk" appended to the text of the link given
    // (after its fragment, when it has one). Null when that text is not a
    // URL.
    const platform::URL* canvasUrl() const { return m_canvasUrl.get(); }
    void setCanvasUrl(const platform::URL&);
    const std::string& canvasTitle() const { return m_canvasTitle; }
    void setCanvasTitle(std::string title) { m_canvasTitle = std::move(title); }
    // True until the page has been handed its link and title.
    bool initialLoad() const { return m_initialLoad; }

    platform::WebView& webView() { return m_webView.get(); }

    // Loads the canvas page afresh (past every cache) and shows the loading
    // indicator until the load ends.
    void startLoadingCanvas();

    // Whether the page shown offers the `zapri` object: yes unless its type
    // is exactly "undefined".
    void webviewIsFromZapri(platform::CompletionHandler<void(bool)>);

    // The parameters of a query: pieces separated by "&", each "key=value"
    // with its percent escapes replaced. A piece without "=", or with it in
    // the first place, or whose key or value does not decode to ASCII, is
    // skipped; a later key replaces an earlier one.
    static std::map<std::string, std::string> dictionaryWithQueryString(std::string_view query);

private:
    explicit ZapriCanvasWebView(platform::Rect frame);

    bool webViewShouldStartLoadWithRequest(platform::WebView&, const platform::URLRequest&, platform::WebViewNavigationType) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) override;

    void zapriCheckDidFinish(bool isFromZapri);
    void handleCommand(const platform::URL&);
    void dismiss();

    platform::WeakPtr<ZapriModalViewController> m_controller;
    DismissOperation m_dismissSelector { nullptr };
    platform::RefPtr<platform::URL> m_canvasUrl;
    std::string m_canvasTitle;
    bool m_initialLoad { true };
    // The check for `zapri` after the first load is under way: later load
    // ends wait for its answer instead of starting another one.
    bool m_zapriCheckPending { false };
    platform::Ref<platform::WebView> m_webView;
};

} // namespace zapri
