#include "platform/net/URLConnection.h"

#include "platform/system/GLibOwnership.h"
#include "platform/system/RunLoop.h"

#include <libsoup/soup.h>

namespace platform {

namespace {

SoupSession* session()
{
    // One session for the main thread, made on first use and never
    // released, like every process-wide service. Its user agent stays
    // unset: a session user agent would override the one each request
    // carries.
    static SoupSession* const shared = [] {
        // The session's class names GIO types in its properties. Another
        // thread may be registering one of them at this moment (a D-Bus
        // connection being made on a worker thread registers the socket
        // address types), and GLib deadlocks when a class initialiser
        // waits for a type that a thread registering an interface is
        // making. Registering them here first, outside any class
        // initialiser, only waits.
        for (GType type : { G_TYPE_INET_SOCKET_ADDRESS, G_TYPE_PROXY_ADDRESS, G_TYPE_PROXY_RESOLVER, G_TYPE_TLS_DATABASE, G_TYPE_TLS_INTERACTION })
            g_type_ensure(type);
        SoupSession* session = soup_session_new();
        soup_session_set_timeout(session, 0); // the exchange's own time-out governs
        soup_session_set_idle_timeout(session, 30);
        return session;
    }();
    return shared;
}

Ref<Error> errorFrom(const GError* error)
{
    return Error::create(g_quark_to_string(error->domain), error->code, error->message ? error->message : "");
}

Ref<Error> errorFrom(GQuark domain, int code, const char* message)
{
    GUniquePtr<GError> error { g_error_new_literal(domain, code, message) };
    return errorFrom(error.get());
}

} // namespace

struct URLConnection::Exchange {
    explicit Exchange(GRefPtr<SoupMessage> message)
        : message(std::move(message))
    {
    }
    // Whatever is still pending finishes with a cancellation, and its
    // callback lets go of the connection.
    ~Exchange() { g_cancellable_cancel(cancellable.get()); }

    // libsoup ends a body that stops short of its Content-Length like a
    // complete one; a body that arrived as it was sent must be that long.
    bool endedEarly() const
    {
        SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
        if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH)
            return false;
        const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
        if (coding && g_ascii_strcasecmp(coding, "identity"))
            return false;
        return received < uint64_t(soup_message_headers_get_content_length(headers));
    }

    GRefPtr<SoupMessage> message;
    GRefPtr<GCancellable> cancellable { adoptGRef(g_cancellable_new()) };
    GRefPtr<GInputStream> stream;
    GSignalConnection gotHeaders;
    TimerHandle timeout;
    uint64_t received { 0 };
};

URLConnection::URLConnection(URLConnectionClient& client)
    : m_client(client)
    , m_completion([](URLConnection& connection, const Error* error) {
        auto* client = connection.m_client.get();
        if (!client)
            return;
        if (error)
            client->connectionDidFail(connection, *error);
        else
            client->connectionDidFinishLoading(connection);
    })
{
}

URLConnection::~URLConnection() = default;

RefPtr<URLConnection> URLConnection::start(const URLRequest& request, URLConnectionClient& client)
{
    GUniquePtr<GUri> uri { g_uri_parse(request.url.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr) };
    if (!uri)
        return nullptr;
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    bool web = scheme && (!g_ascii_strcasecmp(scheme, "http") || !g_ascii_strcasecmp(scheme, "https")) && host && *host;
    if (!web)
        return nullptr;
    auto message = adoptGRef(soup_message_new_from_uri(request.method.c_str(), uri.get()));
    if (!message)
        return nullptr;

    auto connection = adoptRef(*new URLConnection(client));
    connection->m_exchange = std::make_unique<Exchange>(message);
    Exchange& exchange = *connection->m_exchange;
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (auto& [name, value] : request.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    if (request.body) {
        GUniquePtr<GBytes> body { g_bytes_new(request.body->data(), request.body->size()) };
        soup_message_set_request_body_from_bytes(message.get(), nullptr, body.get());
    }

    // Every response, redirects included, is announced before its body.
    // The handler holds the connection weakly and goes with the exchange.
    using WeakConnection = WeakPtr<URLConnection>;
    gulong handler = g_signal_connect_data(
        message.get(), "got-headers", G_CALLBACK(+[](SoupMessage* message, gpointer data) {
            if (RefPtr<URLConnection> connection = static_cast<WeakConnection*>(data)->get())
                connection->didReceiveResponse(int(soup_message_get_status(message)));
        }),
        callbackData(WeakConnection { connection.get() }), +[](gpointer data, GClosure*) { destroyCallbackData<WeakConnection>(data); }, GConnectFlags(0));
    exchange.gotHeaders = GSignalConnection(message.get(), handler);

    // The pending send holds the connection until its callback runs (also
    // when it is cancelled).
    soup_session_send_async(
        session(), message.get(), G_PRIORITY_DEFAULT, exchange.cancellable.get(), [](GObject* source, GAsyncResult* result, gpointer data) {
        auto owner = adoptCallbackData<Ref<URLConnection>>(data);
        URLConnection& connection = owner->get();
        GUniquePtr<GError> error;
        auto stream = adoptGRef(soup_session_send_finish(SOUP_SESSION(source), result, out(error)));
        if (!connection.runningClient())
            return;
        if (!stream) {
            connection.fail(errorFrom(error.get()));
            return;
        }
        connection.m_exchange->stream = std::move(stream);
        connection.readNext(); }, callbackData(connection));

    exchange.timeout = Timer::scheduledTimer(request.timeout, Repeats::No, [weakConnection = WeakConnection { connection.get() }](Timer&) {
        RefPtr<URLConnection> connection = weakConnection.get();
        if (connection && connection->runningClient())
            connection->fail(errorFrom(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The request timed out"));
    });
    return connection;
}

URLConnectionClient* URLConnection::runningClient()
{
    if (!isRunning())
        return nullptr;
    if (auto* client = m_client.get())
        return client;
    // The client went away without cancelling: nobody wants the rest.
    cancel();
    return nullptr;
}

std::string URLConnection::currentURL() const
{
    if (!m_exchange)
        return {};
    GUri* uri = soup_message_get_uri(m_exchange->message.get());
    if (!uri)
        return {};
    GUniquePtr<char> text { g_uri_to_string(uri) };
    return text ? std::string(text.get()) : std::string();
}

void URLConnection::didReceiveResponse(int statusCode)
{
    auto* client = runningClient();
    if (!client)
        return;
    Ref<URLConnection> protectedThis { *this }; // the client may drop it
    client->connectionDidReceiveResponse(*this, statusCode);
}

void URLConnection::readNext()
{
    // The pending read holds the connection until its callback runs.
    g_input_stream_read_bytes_async(
        m_exchange->stream.get(), 64 * 1024, G_PRIORITY_DEFAULT, m_exchange->cancellable.get(), [](GObject* source, GAsyncResult* result, gpointer data) {
        auto owner = adoptCallbackData<Ref<URLConnection>>(data);
        URLConnection& connection = owner->get();
        GUniquePtr<GError> error;
        GUniquePtr<GBytes> bytes { g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, out(error)) };
        auto* client = connection.runningClient();
        if (!client)
            return;
        if (!bytes) {
            connection.fail(errorFrom(error.get()));
            return;
        }
        gsize size = 0;
        const void* piece = g_bytes_get_data(bytes.get(), &size);
        if (!size) {
            if (connection.m_exchange->endedEarly()) {
                connection.fail(errorFrom(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "Connection terminated unexpectedly"));
                return;
            }
            connection.finish();
            return;
        }
        connection.m_exchange->received += size;
        client->connectionDidReceiveData(connection, static_cast<const char*>(piece), size);
        if (connection.runningClient())
            connection.readNext(); }, callbackData(Ref<URLConnection>(*this)));
}

void URLConnection::endExchange()
{
    if (!m_exchange)
        return;
    m_exchange->timeout.invalidate();
    g_cancellable_cancel(m_exchange->cancellable.get());
}

void URLConnection::cancel()
{
    // No report is owed after a cancel.
    m_completion.discard();
    endExchange();
}

void URLConnection::fail(const Error& error)
{
    Ref<URLConnection> protectedThis { *this }; // the client usually drops its connection here
    endExchange();
    m_completion(*this, &error);
}

void URLConnection::finish()
{
    Ref<URLConnection> protectedThis { *this }; // the client usually drops its connection here
    endExchange();
    m_completion(*this, nullptr);
}

} // namespace platform
