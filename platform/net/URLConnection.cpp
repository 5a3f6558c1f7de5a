#include "platform/net/URLConnection.h"

#include "platform/system/RunLoop.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

namespace platform {

namespace {

SoupSession* session()
{
    // One session for the main thread. Its user agent stays unset: a
    // session user agent would override the one each request carries.
    static SoupSession* const shared = [] {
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

} // namespace

struct URLConnection::Exchange {
    SoupMessage* message { nullptr };
    GCancellable* cancellable { g_cancellable_new() };
    GInputStream* stream { nullptr };
    TimerHandle timeout;
    gulong headersHandler { 0 };
    uint64_t received { 0 };

    // libsoup ends a body that stops short of its Content-Length like a
    // complete one; a body that arrived as it was sent must be that long.
    bool endedEarly() const
    {
        SoupMessageHeaders* headers = soup_message_get_response_headers(message);
        if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH)
            return false;
        const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
        if (coding && g_ascii_strcasecmp(coding, "identity"))
            return false;
        return received < uint64_t(soup_message_headers_get_content_length(headers));
    }

    ~Exchange()
    {
        if (message && headersHandler)
            g_signal_handler_disconnect(message, headersHandler);
        g_cancellable_cancel(cancellable);
        if (stream)
            g_object_unref(stream);
        if (message)
            g_object_unref(message);
        g_object_unref(cancellable);
    }
};

URLConnection::URLConnection(URLConnectionClient& client)
    : m_client(&client)
{
}

URLConnection::~URLConnection()
{
    delete m_exchange;
}

RefPtr<URLConnection> URLConnection::start(const URLRequest& request, URLConnectionClient& client)
{
    GUri* uri = g_uri_parse(request.url.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
    if (!uri)
        return nullptr;
    const char* scheme = g_uri_get_scheme(uri);
    bool web = scheme && (!g_ascii_strcasecmp(scheme, "http") || !g_ascii_strcasecmp(scheme, "https")) && g_uri_get_host(uri) && *g_uri_get_host(uri);
    SoupMessage* message = web ? soup_message_new_from_uri(request.method.c_str(), uri) : nullptr;
    g_uri_unref(uri);
    if (!message)
        return nullptr;

    auto connection = adoptRef(*new URLConnection(client));
    auto* exchange = new Exchange;
    connection->m_exchange = exchange;
    exchange->message = message;
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (auto& [name, value] : request.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    if (request.body) {
        GBytes* body = g_bytes_new(request.body->data(), request.body->size());
        soup_message_set_request_body_from_bytes(message, nullptr, body);
        g_bytes_unref(body);
    }

    // Every response, redirects included, is announced before its body.
    exchange->headersHandler = g_signal_connect(message, "got-headers", G_CALLBACK(+[](SoupMessage* message, gpointer data) {
        auto* connection = static_cast<URLConnection*>(data);
        if (!connection->m_client)
            return;
        Ref<URLConnection> protectedThis { *connection }; // the client may drop it
        connection->m_client->connectionDidReceiveResponse(*connection, int(soup_message_get_status(message)));
    }),
        connection.ptr());

    connection->ref(); // held by the pending send until its callback runs
    soup_session_send_async(
        session(), message, G_PRIORITY_DEFAULT, exchange->cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* connection = static_cast<URLConnection*>(data);
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        Ref<URLConnection> adopted = adoptRef(*connection);
        if (!connection->m_client || !connection->m_exchange) {
            if (stream)
                g_object_unref(stream);
            g_clear_error(&error);
            return;
        }
        if (!stream) {
            connection->fail(errorFrom(error));
            g_error_free(error);
            return;
        }
        connection->m_exchange->stream = stream;
        connection->readNext(); }, connection.ptr());

    connection->m_exchange->timeout = Timer::scheduledTimer(request.timeout, Repeats::No, [weak = connection.ptr()](Timer&) {
        // The timer is invalidated when the exchange ends, so the pointer is
        // still good whenever this runs.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The request timed out");
        weak->fail(errorFrom(error));
        g_error_free(error);
    });
    return connection;
}

void URLConnection::readNext()
{
    ref(); // held by the pending read until its callback runs
    g_input_stream_read_bytes_async(
        m_exchange->stream, 64 * 1024, G_PRIORITY_DEFAULT, m_exchange->cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
        Ref<URLConnection> connection = adoptRef(*static_cast<URLConnection*>(data));
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!connection->m_client) {
            if (bytes)
                g_bytes_unref(bytes);
            g_clear_error(&error);
            return;
        }
        if (!bytes) {
            connection->fail(errorFrom(error));
            g_error_free(error);
            return;
        }
        gsize size = 0;
        const void* piece = g_bytes_get_data(bytes, &size);
        if (!size) {
            g_bytes_unref(bytes);
            if (connection->m_exchange->endedEarly()) {
                GError* partial = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "Connection terminated unexpectedly");
                connection->fail(errorFrom(partial));
                g_error_free(partial);
                return;
            }
            connection->finish();
            return;
        }
        connection->m_exchange->received += size;
        connection->m_client->connectionDidReceiveData(connection, static_cast<const char*>(piece), size);
        g_bytes_unref(bytes);
        if (connection->m_client)
            connection->readNext(); }, this);
}

void URLConnection::cancel()
{
    m_client = nullptr;
    if (m_exchange) {
        m_exchange->timeout.invalidate();
        g_cancellable_cancel(m_exchange->cancellable);
    }
}

void URLConnection::fail(const Error& error)
{
    URLConnectionClient* client = m_client;
    cancel();
    if (client)
        client->connectionDidFail(*this, error);
}

void URLConnection::finish()
{
    URLConnectionClient* client = m_client;
    cancel();
    if (client)
        client->connectionDidFinishLoading(*this);
}

} // namespace platform
