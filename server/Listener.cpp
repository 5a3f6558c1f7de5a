/*
 * Owns a non-blocking TCP listening socket and accepts on a GLib main context. listen must succeed
 * before start. start attaches a readable source whose callback accepts every waiting connection.
 * On an accept error other than would-block, pause replaces that source with a one-shot timer that
 * re-creates it after retryInterval. The two sources are never both attached, and close drops both
 * before closing the socket.
 */
#include "server/Listener.h"

#include "platform/base/Log.h"

namespace zapri::server {

using platform::adoptGRef;
using platform::GUniquePtr;

bool Listener::listen(GSocketAddress* address, std::string* failure)
{
    GUniquePtr<GError> error;
    auto socket = adoptGRef(g_socket_new(g_socket_address_get_family(address), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, out(error)));
    if (socket) {
        g_socket_set_blocking(socket.get(), FALSE);
        g_socket_set_listen_backlog(socket.get(), backlog);
    }
    // The checks short-circuit, so `error` holds the message of the first step that failed. A
    // failed g_socket_new leaves the socket null.
    if (!socket || !g_socket_bind(socket.get(), address, TRUE, out(error)) || !g_socket_listen(socket.get(), out(error))) {
        if (failure)
            *failure = messageOf(error, "cannot make a socket");
        return false;
    }
    // The socket is kept only once bind and listen have both succeeded.
    m_socket = std::move(socket);
    return true;
}

int Listener::port() const
{
    if (!m_socket)
        return 0;
    // Returns 0 when not listening or when the address is not an inet one. After binding port 0,
    // this reports the port the system chose.
    auto address = adoptGRef(g_socket_get_local_address(m_socket.get(), nullptr));
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address.get()))
        return 0;
    return g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address.get()));
}

void Listener::start(GMainContext* context, std::chrono::seconds idleTimeout, std::function<void(GSocketConnection*)> accepted)
{
    m_context = context;
    m_idleTimeout = idleTimeout;
    m_accepted = std::move(accepted);
    watch();
}

void Listener::close()
{
    // Both sources go first, so no callback can run against a closed socket.
    m_readable.reset();
    m_retry.reset();
    if (m_socket)
        g_socket_close(m_socket.get(), nullptr);
    m_socket.reset();
}

void Listener::watch()
{
    // Resetting destroys any earlier readable source, so only one is attached at a time.
    m_readable.reset(g_socket_create_source(m_socket.get(), G_IO_IN, nullptr));
    g_source_set_callback(
        m_readable.get(), G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) -> gboolean {
            static_cast<Listener*>(data)->acceptWaiting();
            return G_SOURCE_CONTINUE;
        }),
        this, nullptr);
    g_source_attach(m_readable.get(), m_context);
}

void Listener::acceptWaiting()
{
    // The loop runs until would-block, so one wake-up drains the whole queue. The m_socket check
    // ends it if `accepted` closed the listener.
    while (m_socket) {
        GUniquePtr<GError> error;
        auto socket = adoptGRef(g_socket_accept(m_socket.get(), nullptr, out(error)));
        if (!socket) {
            if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
                pause(error);
            return;
        }
        if (m_failing) {
            m_failing = false;
            platform::log("reference ad network: accepting connections again");
        }
        // The time-out is in whole seconds, and 0 disables it.
        g_socket_set_timeout(socket.get(), guint(m_idleTimeout.count()));
        auto connection = adoptGRef(g_socket_connection_factory_create_connection(socket.get()));
        // The local reference is dropped after the callback returns, so the callback must take its
        // own reference to keep the connection.
        m_accepted(connection.get());
    }
}

void Listener::pause(const GUniquePtr<GError>& error)
{
    // Most often no descriptor is left (EMFILE): the connection waits in
    // the listen queue until one is freed. Without the pause the queued
    // connection would wake this source again at once, for ever.
    if (!m_failing) {
        // The flag makes one failure run log a single line, and acceptWaiting logs once when
        // accepting works again.
        m_failing = true;
        platform::log(std::string("reference ad network: cannot accept a connection (") + messageOf(error) + "); trying again every "
            + std::to_string(retryInterval.count()) + " ms");
    }
    m_readable.reset();
    m_retry.reset(g_timeout_source_new(guint(retryInterval.count())));
    g_source_set_callback(
        m_retry.get(), [](gpointer data) -> gboolean {
            auto* listener = static_cast<Listener*>(data);
            // Drops this source, which is being dispatched: GLib holds it until the callback returns.
            listener->m_retry.reset();
            listener->watch();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(m_retry.get(), m_context);
}

} // namespace zapri::server
