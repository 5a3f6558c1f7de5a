#include "server/RawConnections.h"

#include "platform/base/Log.h"
#include "platform/system/GLibOwnership.h"

#include <algorithm>
#include <charconv>
#include <libsoup/soup.h>
#include <string_view>
#include <vector>

namespace zapri::server {

using platform::adoptGRef;
using platform::AttachedGSource;
using platform::GRefPtr;
using platform::GUniquePtr;

namespace {

constexpr size_t rawChunkSize = 64 * 1024;

// One chunk of a chunked body; nothing for no bytes (that is the last chunk).
std::string chunk(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    char size[32];
    auto end = std::to_chars(size, size + sizeof size, bytes.size(), 16).ptr;
    return std::string(size, end) + "\r\n" + std::string(bytes) + "\r\n";
}

template<typename T> void eraseFrom(std::list<std::unique_ptr<T>>& list, T* item)
{
    list.remove_if([item](const std::unique_ptr<T>& entry) { return entry.get() == item; });
}

} // namespace

// A reply held back by a Delay fault; the message is paused meanwhile.
struct RawConnections::DelayedReply {
    DelayedReply(RawConnections& owner, SoupServerMessage* message, Reply reply, std::string logPrefix)
        : owner(owner)
        , message(GRefPtr<SoupServerMessage>(message))
        , reply(std::move(reply))
        , logPrefix(std::move(logPrefix))
    {
    }
    ~DelayedReply()
    {
        if (disconnectedHandler)
            g_signal_handler_disconnect(message.get(), disconnectedHandler);
    }

    void send()
    {
        applyReply(message.get(), reply);
        soup_server_message_unpause(message.get());
        platform::log(logPrefix + " -> " + std::to_string(reply.status) + " (delayed)");
    }

    RawConnections& owner;
    GRefPtr<SoupServerMessage> message;
    Reply reply;
    std::string logPrefix;
    gulong disconnectedHandler { 0 };
    AttachedGSource timer;
};

// A connection taken over from libsoup: written by hand (a truncated or an
// oversized reply) or left silent (a hang) until it is closed.
struct RawConnections::Connection {
    Connection(RawConnections& owner, GRefPtr<GIOStream> stream)
        : owner(owner)
        , stream(std::move(stream))
    {
    }

    RawConnections& owner;
    GRefPtr<GIOStream> stream;
    GRefPtr<GCancellable> cancellable { adoptGRef(g_cancellable_new()) };
    std::string buffer; // the bytes being written
    bool chunked { false };
    size_t generatedBytes { 0 }; // body bytes still to make, chunked
    std::string trailer; // the body's last bytes, after the generated ones
    bool finished { false }; // the last chunk is written
    bool writing { false };

    bool hasMore() const { return generatedBytes || (chunked && !finished); }

    void write()
    {
        writing = true;
        g_output_stream_write_all_async(g_io_stream_get_output_stream(stream.get()), buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancellable.get(), didWrite, this);
    }

    void writeNext()
    {
        if (generatedBytes) {
            size_t count = std::min(generatedBytes, rawChunkSize);
            generatedBytes -= count;
            buffer = chunk(std::string(count, 'a'));
        } else {
            buffer = chunk(trailer) + "0\r\n\r\n";
            finished = true;
        }
        write();
    }

    // The connection lives until its write comes back, cancelled or not.
    static void didWrite(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* connection = static_cast<Connection*>(data);
        connection->writing = false;
        GUniquePtr<GError> error;
        bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, out(error));
        bool cancelled = g_cancellable_is_cancelled(connection->cancellable.get());
        if (written && connection->hasMore() && !cancelled) {
            connection->writeNext();
            return;
        }
        // A client that stops reading is let go after the idle time-out.
        if (!written && !cancelled)
            platform::log(std::string("reference ad network: stopped writing a reply: ") + messageOf(error));
        connection->close();
    }

    // Closes the stream and hands the connection back to its owner, which
    // destroys it; nothing of it may be used after the call.
    void close()
    {
        if (writing) {
            // didWrite() comes back, cancelled, and closes.
            g_cancellable_cancel(cancellable.get());
            return;
        }
        g_io_stream_close(stream.get(), nullptr, nullptr);
        owner.closed(this);
    }
};

RawConnections::RawConnections() = default;

RawConnections::~RawConnections() = default;

void RawConnections::sendDelayed(SoupServerMessage* message, Reply reply, unsigned milliseconds, std::string logPrefix, GMainContext* context)
{
    auto delayed = std::make_unique<DelayedReply>(*this, message, std::move(reply), std::move(logPrefix));
    DelayedReply* entry = delayed.get();
    m_delayedReplies.push_back(std::move(delayed));
    soup_server_message_pause(message);
    entry->disconnectedHandler = g_signal_connect_swapped(message, "disconnected", G_CALLBACK(+[](DelayedReply* entry, SoupServerMessage*) {
        entry->owner.finished(entry);
    }),
        entry);
    entry->timer.reset(g_timeout_source_new(milliseconds));
    g_source_set_callback(
        entry->timer.get(), [](gpointer data) -> gboolean {
            auto* entry = static_cast<DelayedReply*>(data);
            entry->send();
            entry->owner.finished(entry);
            return G_SOURCE_REMOVE;
        },
        entry, nullptr);
    g_source_attach(entry->timer.get(), context);
}

void RawConnections::sendRaw(SoupServerMessage* message, std::string head, std::string body, size_t generatedBytes, std::string trailer)
{
    auto stream = adoptGRef(soup_server_message_steal_connection(message));
    if (!stream)
        return;
    auto connection = std::make_unique<Connection>(*this, std::move(stream));
    connection->chunked = generatedBytes || !trailer.empty();
    connection->generatedBytes = generatedBytes;
    connection->trailer = std::move(trailer);
    connection->buffer = head + (connection->chunked ? chunk(body) : body);
    Connection* entry = connection.get();
    m_connections.push_back(std::move(connection));
    entry->write();
}

void RawConnections::hang(SoupServerMessage* message)
{
    auto stream = adoptGRef(soup_server_message_steal_connection(message));
    if (!stream)
        return;
    m_connections.push_back(std::make_unique<Connection>(*this, std::move(stream)));
}

void RawConnections::closeAll()
{
    m_delayedReplies.clear();
    std::vector<Connection*> open;
    for (const auto& connection : m_connections)
        open.push_back(connection.get());
    for (Connection* connection : open)
        connection->close();
}

void RawConnections::finished(DelayedReply* entry)
{
    eraseFrom(m_delayedReplies, entry);
}

void RawConnections::closed(Connection* connection)
{
    eraseFrom(m_connections, connection);
}

} // namespace zapri::server
