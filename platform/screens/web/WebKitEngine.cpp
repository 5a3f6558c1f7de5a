#include "platform/screens/web/WebKitEngine.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsOwnership.h"
#include "platform/screens/desktop/DesktopScreen.h"
#include "platform/system/GLibOwnership.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <utility>
#include <webkit/webkit.h>

namespace platform {

PLATFORM_GREF_TRAITS(GskRenderNode, gsk_render_node_ref, gsk_render_node_unref);

namespace {

// The one window that holds every page, presented on the display and kept
// for the life of the process (GTK's list of toplevels owns it). Pages sit
// in a GtkFixed at their views' places.
struct HostWindow {
    GtkWidget* window { nullptr };
    GtkWidget* fixed { nullptr };
    int width { 0 };
    int height { 0 };
};

HostWindow& hostWindow()
{
    static HostWindow host;
    if (!host.window) {
        host.window = gtk_window_new();
        gtk_window_set_decorated(GTK_WINDOW(host.window), FALSE);
        gtk_window_set_title(GTK_WINDOW(host.window), "web pages");
        host.fixed = gtk_fixed_new();
        gtk_widget_set_overflow(host.fixed, GTK_OVERFLOW_HIDDEN);
        gtk_window_set_child(GTK_WINDOW(host.window), host.fixed);
        host.width = 320;
        host.height = 480;
        gtk_window_set_default_size(GTK_WINDOW(host.window), host.width, host.height);
        gtk_window_present(GTK_WINDOW(host.window));
    }
    return host;
}

void resizeHostWindow(Size size)
{
    auto& host = hostWindow();
    int width = std::max(1, int(std::lround(size.width)));
    int height = std::max(1, int(std::lround(size.height)));
    if (width == host.width && height == host.height)
        return;
    host.width = width;
    host.height = height;
    gtk_window_set_default_size(GTK_WINDOW(host.window), width, height);
}

// The redirects WebKit follows in one load.
constexpr int redirectLimit = 20;

WebViewNavigationType navigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return WebViewNavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return WebViewNavigationType::Other;
}

// WebKit reports its own errors, GIO's (a refused connection arrives as
// G_IO_ERROR_CONNECTION_REFUSED), the resolver's, TLS's and libsoup's; the
// users of web views know the URL-loading codes only.
int urlErrorCode(const GError& error)
{
    if (error.domain == WEBKIT_NETWORK_ERROR) {
        switch (error.code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return URLErrorCode::Cancelled;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return URLErrorCode::UnsupportedURL;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return URLErrorCode::FileDoesNotExist;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return URLErrorCode::NetworkConnectionLost;
        default:
            return URLErrorCode::Unknown;
        }
    }
    if (error.domain == WEBKIT_POLICY_ERROR) {
        switch (error.code) {
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
            return URLErrorCode::Cancelled;
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
            return URLErrorCode::UnsupportedURL;
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
            return URLErrorCode::CannotConnectToHost;
        default:
            return URLErrorCode::Unknown;
        }
    }
    if (error.domain == G_IO_ERROR) {
        switch (error.code) {
        case G_IO_ERROR_CANCELLED:
            return URLErrorCode::Cancelled;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return URLErrorCode::CannotConnectToHost;
        case G_IO_ERROR_TIMED_OUT:
            return URLErrorCode::TimedOut;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return URLErrorCode::CannotFindHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return URLErrorCode::NotConnectedToInternet;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return URLErrorCode::NetworkConnectionLost;
        default:
            return URLErrorCode::Unknown;
        }
    }
    if (error.domain == G_RESOLVER_ERROR)
        return URLErrorCode::CannotFindHost;
    if (error.domain == G_TLS_ERROR)
        return error.code == G_TLS_ERROR_BAD_CERTIFICATE ? URLErrorCode::ServerCertificateUntrusted : URLErrorCode::SecureConnectionFailed;
    if (error.domain == SOUP_SESSION_ERROR) {
        switch (error.code) {
        case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
        case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
            return URLErrorCode::HTTPTooManyRedirects;
        case SOUP_SESSION_ERROR_ENCODING:
            return URLErrorCode::CannotDecodeContentData;
        default:
            return URLErrorCode::NetworkConnectionLost;
        }
    }
    return URLErrorCode::Unknown;
}

std::string scriptResultString(JSCValue* value)
{
    if (!value)
        return {};
    if (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value)) {
        GUniquePtr<char> text { jsc_value_to_string(value) };
        return text ? std::string(text.get()) : std::string {};
    }
    return {};
}

class WebKitEngine final : public WebViewEngine, public virtual CanMakeWeakPtr {
public:
    explicit WebKitEngine(WebViewEngineClient& client)
        : m_client(client)
        , m_view(adoptGRef(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()))))
    {
        GtkWidget* widget = GTK_WIDGET(m_view.get());
        gtk_widget_set_size_request(widget, 1, 1);
        // In a window on the desktop the page is a native child over our
        // drawing; otherwise it lives in the host window and we draw it.
        m_onDesktop = DesktopScreen::addNativeChild(widget);
        if (!m_onDesktop)
            gtk_fixed_put(GTK_FIXED(hostWindow().fixed), widget, 0, 0);
        m_paintable = adoptGRef(gtk_widget_paintable_new(widget));
        // The handlers go with the engine: the connections disconnect them
        // when it is destroyed, so `this` is valid in every one of them.
        m_loadChangedSignal = { m_view.get(), g_signal_connect(m_view.get(), "load-changed", G_CALLBACK(loadChanged), this) };
        m_loadFailedSignal = { m_view.get(), g_signal_connect(m_view.get(), "load-failed", G_CALLBACK(loadFailed), this) };
        m_decidePolicySignal = { m_view.get(), g_signal_connect(m_view.get(), "decide-policy", G_CALLBACK(decidePolicy), this) };
        m_titleChangedSignal = { m_view.get(), g_signal_connect(m_view.get(), "notify::title", G_CALLBACK(titleChanged), this) };
    }

    ~WebKitEngine() override
    {
        m_loadChangedSignal.disconnect();
        m_loadFailedSignal.disconnect();
        m_decidePolicySignal.disconnect();
        m_titleChangedSignal.disconnect();
        // The page's web process (100 MB and more) must go with it. Releasing
        // the last page was seen to leave the process running, kept for a
        // next page, so it is ended here; no other page shares it, since
        // requests for new windows load in the page that made them.
        webkit_web_view_terminate_web_process(m_view.get());
        GtkWidget* widget = GTK_WIDGET(m_view.get());
        GtkWidget* parent = gtk_widget_get_parent(widget);
        if (parent && GTK_IS_FIXED(parent))
            gtk_fixed_remove(GTK_FIXED(parent), widget);
        else if (parent)
            DesktopScreen::removeNativeChild(widget);
    }

    void loadRequest(const URLRequest& request) override
    {
        auto uriRequest = adoptGRef(webkit_uri_request_new(request.url.c_str()));
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get())) {
            for (const auto& [name, value] : request.headers)
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
            if (request.cachePolicy == URLRequestCachePolicy::ReloadIgnoringCacheData
                || request.cachePolicy == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData) {
                soup_message_headers_replace(headers, "Cache-Control", "no-cache");
                soup_message_headers_replace(headers, "Pragma", "no-cache");
            }
        }
        // FIXME: WebKitGTK offers no way to load from the cache only, nor to
        // send a method other than GET or a body with a page load; such
        // requests load as plain GET requests.
        webkit_web_view_load_request(m_view.get(), uriRequest.get());
    }

    bool isLoading() const override { return webkit_web_view_is_loading(m_view.get()); }
    bool canGoBack() const override { return webkit_web_view_can_go_back(m_view.get()); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(m_view.get()); }
    void goBack() override { webkit_web_view_go_back(m_view.get()); }
    void goForward() override { webkit_web_view_go_forward(m_view.get()); }
    void reload() override { webkit_web_view_reload(m_view.get()); }
    void stopLoading() override { webkit_web_view_stop_loading(m_view.get()); }

    std::string currentURL() const override
    {
        const char* uri = webkit_web_view_get_uri(m_view.get());
        return uri ? uri : "";
    }

    std::string title() const override
    {
        const char* title = webkit_web_view_get_title(m_view.get());
        return title ? title : "";
    }

    void evaluateScript(const std::string& script, CompletionHandler<void(std::string)> completion) override
    {
        webkit_web_view_evaluate_javascript(m_view.get(), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, scriptEvaluated,
            callbackData(std::move(completion)));
    }

    void callFunction(const std::string& body, const std::vector<std::pair<std::string, std::string>>& arguments,
        CompletionHandler<void(std::string)> completion) override
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        for (const auto& [name, value] : arguments) {
            // GVariant strings are UTF-8 without NUL bytes; anything else
            // could not be passed as it is.
            if (!g_utf8_validate(value.data(), gssize(value.size()), nullptr)) {
                g_variant_builder_clear(&builder);
                completion({});
                return;
            }
            g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_take_string(g_strndup(value.data(), value.size())));
        }
        // The floating dictionary is consumed by the call.
        webkit_web_view_call_async_javascript_function(m_view.get(), body.c_str(), gssize(body.size()), g_variant_builder_end(&builder), nullptr,
            nullptr, nullptr, functionCalled, callbackData(std::move(completion)));
    }

    // FIXME: WebKitGTK lays pages out at the view's width and has no
    // zoom-to-fit; the setting is kept for the page's users but does not
    // change the layout yet.
    void setScalesPageToFit(bool scales) override { m_scalesPageToFit = scales; }

    void setPlacement(const WebViewPlacement& placement) override
    {
        GtkWidget* widget = GTK_WIDGET(m_view.get());
        Rect frame = placement.frameInWindow;
        if (m_onDesktop) {
            gtk_widget_set_visible(widget, placement.visible);
            // The page fades with its window: it shows itself, so our
            // drawing's opacity does not reach it.
            gtk_widget_set_opacity(widget, placement.alpha);
            DesktopScreen::placeNativeChild(widget, frame);
            return;
        }
        resizeHostWindow(placement.windowSize);
        int x = int(std::lround(frame.origin.x));
        int y = int(std::lround(frame.origin.y));
        int width = std::max(1, int(std::lround(frame.size.width)));
        int height = std::max(1, int(std::lround(frame.size.height)));
        if (x != m_x || y != m_y) {
            m_x = x;
            m_y = y;
            gtk_fixed_move(GTK_FIXED(hostWindow().fixed), widget, x, y);
        }
        if (width != m_width || height != m_height) {
            m_width = width;
            m_height = height;
            gtk_widget_set_size_request(widget, width, height);
        }
        // Pages stay mapped and opaque while hidden from our picture: a page
        // that is not shown stops its animation frames, and our drawing
        // applies the opacity when it draws the page.
    }

    void paint(GraphicsContext& context, Rect bounds) override
    {
        if (m_onDesktop)
            return; // the page shows itself, above our drawing
        auto* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(GDK_PAINTABLE(m_paintable.get()), GDK_SNAPSHOT(snapshot), bounds.size.width, bounds.size.height);
        GRefPtr<GskRenderNode> node = adoptGRef(gtk_snapshot_free_to_node(snapshot));
        if (!node)
            return;
        cairo_t* cairo = context.cairo();
        cairo_save(cairo);
        cairo_rectangle(cairo, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
        cairo_clip(cairo);
        cairo_translate(cairo, bounds.origin.x, bounds.origin.y);
        gsk_render_node_draw(node.get(), cairo);
        cairo_restore(cairo);
    }

    void takeSnapshot(CompletionHandler<void(RefPtr<Image>)> completion) override
    {
        webkit_web_view_get_snapshot(m_view.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshotTaken,
            callbackData(std::move(completion)));
    }

private:
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto& engine = *static_cast<WebKitEngine*>(data);
        // The client may drop its web view, and with it this engine: nothing
        // of the engine is touched after the client is told.
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            engine.m_loadFailed = false;
            engine.m_redirects = 0;
            engine.m_client.engineDidStartLoad();
            break;
        case WEBKIT_LOAD_FINISHED:
            if (!engine.m_loadFailed)
                engine.m_client.engineDidFinishLoad();
            break;
        case WEBKIT_LOAD_COMMITTED:
            engine.m_client.engineDidChangeAppearance();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            ++engine.m_redirects;
            break;
        }
    }

    // Handled here, so that WebKit does not load an error page of its own
    // (which would start another load).
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data)
    {
        auto& engine = *static_cast<WebKitEngine*>(data);
        engine.m_loadFailed = true;
        int code = urlErrorCode(*error);
        // WebKit ends a redirect loop with an error of no domain of its own.
        if (code == URLErrorCode::Unknown && engine.m_redirects >= redirectLimit)
            code = URLErrorCode::HTTPTooManyRedirects;
        engine.m_client.engineDidFailLoad(Error::create(urlErrorDomain, code, error->message ? error->message : ""));
        return TRUE;
    }

    static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto& engine = *static_cast<WebKitEngine*>(data);
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        URLRequest request;
        request.url = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && std::exchange(engine.m_approvedNewWindowURL, std::string {}) == request.url) {
            // The load of a new window's page, which the client has allowed.
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // The client may drop its web view, and this engine with it; a new
        // window's page is loaded only while the engine is there.
        WeakPtr<WebKitEngine> weakEngine { engine };
        bool allowed = engine.m_client.engineShouldStartLoad(request, navigationType(webkit_navigation_action_get_navigation_type(action)));
        if (!allowed || type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !weakEngine.get()) {
            if (allowed)
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // A page that asks for a new window gets the page in this view: there
        // are no other windows.
        webkit_policy_decision_ignore(decision);
        engine.m_approvedNewWindowURL = request.url;
        webkit_web_view_load_uri(view, request.url.c_str());
        return TRUE;
    }

    static void titleChanged(WebKitWebView*, GParamSpec*, gpointer data)
    {
        static_cast<WebKitEngine*>(data)->m_client.engineDidChangeAppearance();
    }

    static void scriptEvaluated(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto completion = adoptCallbackData<CompletionHandler<void(std::string)>>(data);
        GUniquePtr<GError> error;
        auto value = adoptGRef(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
        (*completion)(error ? std::string {} : scriptResultString(value.get()));
    }

    static void functionCalled(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto completion = adoptCallbackData<CompletionHandler<void(std::string)>>(data);
        GUniquePtr<GError> error;
        auto value = adoptGRef(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
        (*completion)(error ? std::string {} : scriptResultString(value.get()));
    }

    static void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto completion = adoptCallbackData<CompletionHandler<void(RefPtr<Image>)>>(data);
        GUniquePtr<GError> error;
        auto texture = adoptGRef(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
        if (!texture) {
            (*completion)(nullptr);
            return;
        }
        int width = gdk_texture_get_width(texture.get());
        int height = gdk_texture_get_height(texture.get());
        // GDK's default memory format is Cairo's ARGB32 on this machine's
        // byte order: premultiplied, native-endian 32-bit pixels.
        auto image = Image::create(width, height);
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        gdk_texture_download(texture.get(), cairo_image_surface_get_data(surface), size_t(cairo_image_surface_get_stride(surface)));
        cairo_surface_mark_dirty(surface);
        (*completion)(RefPtr<Image>(std::move(image)));
    }

    WebViewEngineClient& m_client;
    GRefPtr<WebKitWebView> m_view;
    GRefPtr<GdkPaintable> m_paintable;
    GSignalConnection m_loadChangedSignal;
    GSignalConnection m_loadFailedSignal;
    GSignalConnection m_decidePolicySignal;
    GSignalConnection m_titleChangedSignal;
    bool m_loadFailed { false };
    // A new window's page that the client allowed, loaded in this page.
    std::string m_approvedNewWindowURL;
    // The redirects of the load running now.
    int m_redirects { 0 };
    bool m_onDesktop { false };
    bool m_scalesPageToFit { false };
    int m_x { 0 };
    int m_y { 0 };
    int m_width { 1 };
    int m_height { 1 };
};

} // namespace

bool registerWebKitEngine()
{
    if (!gtk_is_initialized() && !gtk_init_check())
        return false;
    registerWebViewEngineMaker([](WebViewEngineClient& client) -> std::unique_ptr<WebViewEngine> {
        return std::make_unique<WebKitEngine>(client);
    });
    return true;
}

} // namespace platform
