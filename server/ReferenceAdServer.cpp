#include "server/ReferenceAdServer.h"

#include "platform/base/Exception.h"
#include "platform/base/Log.h"
#include "server/AdCatalogue.h"
#include "server/Content.h"
#include "server/Drawings.h"
#include "server/QueryText.h"
#include "json/CJSONSerializer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <future>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <list>
#include <map>
#include <mutex>
#include <set>

namespace zapri::server {

namespace {

constexpr size_t rawChunkSize = 64 * 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// One reply, ready to be sent.
struct Reply {
    int status { 200 };
    std::string contentType; // empty: none (and then the body is empty too)
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

void applyReply(SoupServerMessage* message, const Reply& reply)
{
    soup_server_message_set_status(message, reply.status, nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (reply.contentType.empty())
        soup_server_message_set_response(message, nullptr, SOUP_MEMORY_COPY, nullptr, 0);
    else
        soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
}

Reply jsonReply(const platform::Value& value)
{
    Reply reply;
    reply.contentType = "application/json";
    try {
        json::CJSONSerializer::appendObject(reply.body, value);
    } catch (const platform::Exception& exception) {
        return { 500, "text/plain; charset=utf-8", "cannot encode the reply: " + exception.reason() + "\n", {} };
    }
    return reply;
}

Reply notFound()
{
    return { 404, "text/plain; charset=utf-8", "not found\n", {} };
}

Reply pngReply(std::optional<std::string> png)
{
    if (!png)
        return notFound();
    return { 200, "image/png", std::move(*png), {} };
}

Reply redirectTo(std::string location)
{
    return { 302, "text/plain; charset=utf-8", "redirecting\n", { { "Location", std::move(location) } } };
}

std::string statusLine(int status)
{
    const char* phrase = soup_status_get_phrase(status);
    return "HTTP/1.1 " + std::to_string(status) + " " + (phrase ? phrase : "Unknown") + "\r\n";
}

// A host header we are willing to copy into URLs.
bool isPlainHost(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::string hostForURL(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

// ---------------------------------------------------------------------------
// RecordedRequest and Fault

std::optional<std::string> RecordedRequest::parameter(std::string_view key) const
{
    for (const auto& [name, value] : parameters) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::parameterKeys() const
{
    std::vector<std::string> keys;
    for (const auto& pair : parameters)
        keys.push_back(pair.first);
    return keys;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

Fault Fault::status(int code, std::string body)
{
    Fault fault;
    fault.kind = Kind::Status;
    fault.statusCode = code;
    fault.body = std::move(body);
    return fault;
}

Fault Fault::delay(unsigned milliseconds)
{
    Fault fault;
    fault.kind = Kind::Delay;
    fault.milliseconds = milliseconds;
    return fault;
}

Fault Fault::hang()
{
    Fault fault;
    fault.kind = Kind::Hang;
    return fault;
}

Fault Fault::emptyBody()
{
    Fault fault;
    fault.kind = Kind::EmptyBody;
    return fault;
}

Fault Fault::verbatim(std::string body, std::string contentType)
{
    Fault fault;
    fault.kind = Kind::Body;
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

Fault Fault::truncated()
{
    Fault fault;
    fault.kind = Kind::Truncated;
    return fault;
}

Fault Fault::oversized(size_t byteCount)
{
    Fault fault;
    fault.kind = Kind::Oversized;
    fault.byteCount = byteCount;
    return fault;
}

Fault Fault::redirectChain(int hops)
{
    Fault fault;
    fault.kind = Kind::RedirectChain;
    fault.hops = std::max(hops, 1);
    return fault;
}

Fault Fault::redirectLoop()
{
    Fault fault;
    fault.kind = Kind::RedirectLoop;
    return fault;
}

// ---------------------------------------------------------------------------
// The server's state

struct DelayedReply;
struct RawConnection;

struct ReferenceAdServer::State {
    // Shared with other threads, under `mutex`.
    mutable std::mutex mutex;
    mutable std::condition_variable requestArrived;
    std::vector<RecordedRequest> requests;
    std::vector<std::pair<std::string, Fault>> faults;
    AdCatalogue catalogue;
    std::map<uint64_t, std::string> redirectChains; // token → the chain's final URL (path and query)
    std::multiset<std::string> chainEnds; // URLs whose next request skips the faults
    uint64_t nextChainToken { 1 };
    std::string host;
    int port { 0 };
    GMainContext* context { nullptr };
    GMainLoop* loop { nullptr };

    // The server thread's own.
    SoupServer* server { nullptr };
    std::list<DelayedReply*> delayedReplies;
    std::list<RawConnection*> rawConnections;

    void handle(SoupServerMessage*);
    Reply route(const RecordedRequest&, const std::string& base);
    std::optional<Fault> takeFault(const RecordedRequest&);
    void sendDelayed(SoupServerMessage*, Reply, unsigned milliseconds, std::string logPrefix);
    // The head and body as they are; with generated bytes or a trailer, a
    // chunked body: `body`, that many generated bytes, then `trailer`.
    void sendRaw(SoupServerMessage*, std::string head, std::string body, size_t generatedBytes = 0, std::string trailer = {});
    void hang(SoupServerMessage*);
    void shutDown();
};

// A reply held back by a Delay fault; the message is paused meanwhile.
struct DelayedReply {
    ReferenceAdServer::State* state;
    SoupServerMessage* message;
    Reply reply;
    std::string logPrefix;
    GSource* timer { nullptr };
    gulong disconnectedHandler { 0 };

    void finish(bool send)
    {
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        g_signal_handler_disconnect(message, disconnectedHandler);
        if (send) {
            applyReply(message, reply);
            soup_server_message_unpause(message);
            platform::log(logPrefix + " -> " + std::to_string(reply.status) + " (delayed)");
        }
        g_object_unref(message);
        state->delayedReplies.remove(this);
        delete this;
    }
};

// A connection taken over from libsoup: written by hand (a truncated or an
// oversized reply) or left silent (a hang) until it is closed.
struct RawConnection {
    RawConnection(ReferenceAdServer::State* state, GIOStream* stream)
        : state(state)
        , stream(stream)
    {
    }

    ReferenceAdServer::State* state;
    GIOStream* stream;
    GCancellable* cancellable { g_cancellable_new() };
    std::string buffer; // the bytes being written
    bool chunked { false };
    size_t generatedBytes { 0 }; // body bytes still to make, chunked
    std::string trailer; // the body's last bytes, after the generated ones
    bool finished { false }; // the last chunk is written
    bool writing { false };

    static std::string chunk(std::string_view bytes)
    {
        if (bytes.empty())
            return {};
        char size[32];
        auto end = std::to_chars(size, size + sizeof size, bytes.size(), 16).ptr;
        return std::string(size, end) + "\r\n" + std::string(bytes) + "\r\n";
    }

    bool hasMore() const { return generatedBytes || (chunked && !finished); }

    void write()
    {
        writing = true;
        g_output_stream_write_all_async(g_io_stream_get_output_stream(stream), buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancellable, didWrite, this);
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

    static void didWrite(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* connection = static_cast<RawConnection*>(data);
        connection->writing = false;
        GError* error = nullptr;
        bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
        g_clear_error(&error);
        if (written && connection->hasMore() && !g_cancellable_is_cancelled(connection->cancellable)) {
            connection->writeNext();
            return;
        }
        connection->close();
    }

    void close()
    {
        if (writing) {
            // didWrite() comes back, cancelled, and closes.
            g_cancellable_cancel(cancellable);
            return;
        }
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        g_object_unref(cancellable);
        state->rawConnections.remove(this);
        delete this;
    }
};

// ---------------------------------------------------------------------------
// Requests

namespace {

RecordedRequest recordOf(SoupServerMessage* message)
{
    RecordedRequest request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    request.path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    request.parameters = decodeQuery(request.query);
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message), [](const char* name, const char* value, gpointer data) {
            static_cast<RecordedRequest*>(data)->headers.emplace_back(name, value);
        },
        &request);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (GBytes* bytes = soup_message_body_flatten(body)) {
        gsize size = 0;
        const void* data = g_bytes_get_data(bytes, &size);
        request.body.assign(static_cast<const char*>(data), size);
        g_bytes_unref(bytes);
    }
    return request;
}

std::string logPrefixOf(const RecordedRequest& request)
{
    std::string line = request.method + " " + request.path + " keys=[";
    for (size_t index = 0; index < request.parameters.size(); ++index)
        line += (index ? "," : "") + request.parameters[index].first;
    return line + "] body=" + std::to_string(request.body.size());
}

std::string_view fileStem(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size() || !name.ends_with(extension))
        return {};
    return name.substr(0, name.size() - extension.size());
}

// The one segment after `prefix` (no further '/'), or nothing.
std::optional<std::string_view> segmentAfter(std::string_view path, std::string_view prefix)
{
    if (!path.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos)
        return std::nullopt;
    return rest;
}

} // namespace

void ReferenceAdServer::State::handle(SoupServerMessage* message)
{
    RecordedRequest request = recordOf(message);
    std::string base;
    if (auto host = request.header("Host"); host && isPlainHost(*host))
        base = "http://" + *host;
    else
        base = "http://" + hostForURL(this->host) + ":" + std::to_string(port);
    std::string logPrefix = logPrefixOf(request);
    std::optional<Fault> fault;
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        fault = takeFault(request);
    }
    requestArrived.notify_all();

    if (!fault) {
        Reply reply = route(request, base);
        applyReply(message, reply);
        platform::log(logPrefix + " -> " + std::to_string(reply.status));
        return;
    }
    switch (fault->kind) {
    case Fault::Kind::Status: {
        Reply reply { fault->statusCode, fault->body.empty() ? std::string() : fault->contentType, fault->body, {} };
        applyReply(message, reply);
        platform::log(logPrefix + " -> " + std::to_string(reply.status) + " (fault)");
        return;
    }
    case Fault::Kind::Delay:
        sendDelayed(message, route(request, base), fault->milliseconds, logPrefix);
        return;
    case Fault::Kind::Hang:
        platform::log(logPrefix + " -> no reply (hang fault)");
        hang(message);
        return;
    case Fault::Kind::EmptyBody:
        applyReply(message, Reply {});
        platform::log(logPrefix + " -> 200 empty (fault)");
        return;
    case Fault::Kind::Body:
        applyReply(message, Reply { 200, fault->contentType, fault->body, {} });
        platform::log(logPrefix + " -> 200 verbatim (fault)");
        return;
    case Fault::Kind::Truncated: {
        Reply reply = route(request, base);
        size_t kept = reply.body.size() / 2;
        size_t declared = std::max(reply.body.size(), kept + 1);
        std::string head = statusLine(reply.status);
        if (!reply.contentType.empty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        // No "Connection: close": with it libsoup's client takes the early
        // end of the body for a normal one.
        head += "Content-Length: " + std::to_string(declared) + "\r\n\r\n";
        platform::log(logPrefix + " -> " + std::to_string(reply.status) + " truncated to " + std::to_string(kept) + " of " + std::to_string(declared) + " bytes (fault)");
        sendRaw(message, std::move(head), reply.body.substr(0, kept));
        return;
    }
    case Fault::Kind::Oversized: {
        // A JSON object of exactly byteCount bytes when there is room for
        // its frame ({"pad":" ... "}), sent in chunks made on the way.
        std::string head = statusLine(200) + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        std::string opening = "{\"pad\":\"";
        size_t total = fault->byteCount;
        platform::log(logPrefix + " -> 200 with " + std::to_string(total) + " bytes (oversized fault)");
        if (total >= opening.size() + 2)
            sendRaw(message, std::move(head), opening, total - opening.size() - 2, "\"}");
        else if (total)
            sendRaw(message, std::move(head), {}, 0, std::string(total, ' '));
        else
            sendRaw(message, std::move(head) + "0\r\n\r\n", {});
        return;
    }
    case Fault::Kind::RedirectChain: {
        std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
        std::string location;
        {
            std::lock_guard lock(mutex);
            if (fault->hops <= 1) {
                chainEnds.insert(target);
                location = base + target;
            } else {
                uint64_t token = nextChainToken++;
                redirectChains[token] = target;
                location = base + "/redirect/chain/" + std::to_string(token) + "/" + std::to_string(fault->hops - 1);
            }
        }
        applyReply(message, redirectTo(location));
        platform::log(logPrefix + " -> 302 (redirect chain fault)");
        return;
    }
    case Fault::Kind::RedirectLoop:
        applyReply(message, redirectTo(base + "/redirect/loop/a"));
        platform::log(logPrefix + " -> 302 (redirect loop fault)");
        return;
    }
}

std::optional<Fault> ReferenceAdServer::State::takeFault(const RecordedRequest& request)
{
    if (request.path.starts_with("/redirect/"))
        return std::nullopt;
    std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
    if (auto end = chainEnds.find(target); end != chainEnds.end()) {
        chainEnds.erase(end);
        return std::nullopt;
    }
    // The longest matching prefix that still applies.
    std::pair<std::string, Fault>* best = nullptr;
    for (auto& entry : faults) {
        if (entry.second.remaining && request.path.starts_with(entry.first) && (!best || entry.first.size() > best->first.size()))
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    if (best->second.remaining > 0)
        --best->second.remaining;
    return best->second;
}

Reply ReferenceAdServer::State::route(const RecordedRequest& request, const std::string& base)
{
    const std::string& path = request.path;
    bool isClick = path == "/jsonp/click";
    if (request.method != "GET" && request.method != "HEAD" && !(isClick && request.method == "POST"))
        return { 405, "text/plain; charset=utf-8", "method not allowed\n", {} };

    if (path == "/ad_source.php") {
        AdCatalogue::Choice choice;
        {
            std::lock_guard lock(mutex);
            choice = catalogue.next(request.parameters);
        }
        if (!choice.ad)
            return notFound();
        return jsonReply(replacingBase(*choice.ad, base));
    }
    if (path == "/v1/pubcode/iphone_sdk_simulator_notice")
        return jsonReply(developerNotice(request.parameter("s").value_or("")));
    if (isClick) {
        std::string adName = request.parameter("ad").value_or("");
        std::string action = request.parameter("action").value_or("");
        if (action.empty()) {
            std::lock_guard lock(mutex);
            action = catalogue.actionOf(adName);
        }
        if (action.empty())
            return notFound();
        return jsonReply(clickReply(action, adName, base));
    }
    if (path == "/suggest")
        return jsonReply(suggestions(request.parameter("query").value_or("")));
    if (path == "/acquire")
        return Reply {};
    if (path == "/pixel/cpm" || path == "/pixel/track.gif")
        return { 200, "image/gif", std::string(pixelGIF()), {} };
    if (path == "/static/iphone/canvas.html")
        return { 200, "text/html; charset=utf-8", canvasPage(), {} };
    if (auto name = segmentAfter(path, "/static/iphone/img/"))
        return pngReply(actionIconPNG(fileStem(*name, ".png")));
    if (auto name = segmentAfter(path, "/static/iphone/browser/"))
        return pngReply(browserIconPNG(fileStem(*name, ".png")));
    if (auto name = segmentAfter(path, "/static/iphone/i18n/20090617/")) {
        auto file = stringsFile(fileStem(*name, ".strings"));
        if (!file)
            return notFound();
        return { 200, "text/plain; charset=utf-8", std::move(*file), {} };
    }
    if (path.starts_with("/static/iphone/ads/")) {
        std::string_view rest = std::string_view(path).substr(19);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !slash || slash > 64)
            return notFound();
        auto kind = segmentAfter(rest, rest.substr(0, slash + 1));
        if (!kind)
            return notFound();
        return pngReply(adImagePNG(percentDecode(rest.substr(0, slash)), fileStem(*kind, ".png")));
    }
    if (auto name = segmentAfter(path, "/landing/")) {
        std::string_view stem = fileStem(*name, ".html");
        if (stem.empty() || stem.size() > 64)
            return notFound();
        return { 200, "text/html; charset=utf-8", landingPage(percentDecode(stem)), {} };
    }
    if (auto rest = segmentAfter(path, "/redirect/loop/")) {
        if (*rest == "a")
            return redirectTo(base + "/redirect/loop/b");
        if (*rest == "b")
            return redirectTo(base + "/redirect/loop/a");
        return notFound();
    }
    if (path.starts_with("/redirect/chain/")) {
        // /redirect/chain/<token>/<hops left>
        std::string_view rest = std::string_view(path).substr(16);
        size_t slash = rest.find('/');
        uint64_t token = 0;
        int left = 0;
        if (slash == std::string_view::npos
            || std::from_chars(rest.data(), rest.data() + slash, token).ptr != rest.data() + slash
            || std::from_chars(rest.data() + slash + 1, rest.data() + rest.size(), left).ptr != rest.data() + rest.size()
            || left < 1)
            return notFound();
        std::lock_guard lock(mutex);
        auto chain = redirectChains.find(token);
        if (chain == redirectChains.end())
            return notFound();
        if (left > 1)
            return redirectTo(base + "/redirect/chain/" + std::to_string(token) + "/" + std::to_string(left - 1));
        std::string target = chain->second;
        redirectChains.erase(chain);
        chainEnds.insert(target);
        return redirectTo(base + target);
    }
    return notFound();
}

void ReferenceAdServer::State::sendDelayed(SoupServerMessage* message, Reply reply, unsigned milliseconds, std::string logPrefix)
{
    auto* delayed = new DelayedReply { this, message, std::move(reply), std::move(logPrefix) };
    g_object_ref(message);
    soup_server_message_pause(message);
    delayed->disconnectedHandler = g_signal_connect_swapped(message, "disconnected", G_CALLBACK(+[](DelayedReply* delayed, SoupServerMessage*) {
        delayed->finish(false);
    }),
        delayed);
    delayed->timer = g_timeout_source_new(milliseconds);
    g_source_set_callback(
        delayed->timer, [](gpointer data) -> gboolean {
            auto* delayed = static_cast<DelayedReply*>(data);
            // finish() destroys the source: drop it here so that it is not destroyed twice.
            g_source_unref(delayed->timer);
            delayed->timer = nullptr;
            delayed->finish(true);
            return G_SOURCE_REMOVE;
        },
        delayed, nullptr);
    g_source_attach(delayed->timer, context);
    delayedReplies.push_back(delayed);
}

void ReferenceAdServer::State::sendRaw(SoupServerMessage* message, std::string head, std::string body, size_t generatedBytes, std::string trailer)
{
    GIOStream* stream = soup_server_message_steal_connection(message);
    if (!stream)
        return;
    auto* connection = new RawConnection(this, stream);
    rawConnections.push_back(connection);
    connection->chunked = generatedBytes || !trailer.empty();
    connection->generatedBytes = generatedBytes;
    connection->trailer = std::move(trailer);
    connection->buffer = head + (connection->chunked ? RawConnection::chunk(body) : body);
    connection->write();
}

void ReferenceAdServer::State::hang(SoupServerMessage* message)
{
    GIOStream* stream = soup_server_message_steal_connection(message);
    if (!stream)
        return;
    rawConnections.push_back(new RawConnection(this, stream));
}

void ReferenceAdServer::State::shutDown()
{
    while (!delayedReplies.empty())
        delayedReplies.front()->finish(false);
    // Close the raw connections; those still writing finish on their
    // cancelled callbacks, which the loop below lets run.
    for (auto* connection : std::vector<RawConnection*>(rawConnections.begin(), rawConnections.end()))
        connection->close();
    soup_server_disconnect(server);
    g_object_unref(server);
    server = nullptr;

    bool gaveUp = false;
    GSource* guard = g_timeout_source_new(2000);
    g_source_set_callback(
        guard, [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp, nullptr);
    g_source_attach(guard, context);
    while (!rawConnections.empty() && !gaveUp)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(guard);
    g_source_unref(guard);
    // Let the closed connections' own callbacks run.
    for (int round = 0; round < 100 && g_main_context_iteration(context, FALSE); ++round) { }
    if (!rawConnections.empty())
        platform::log("reference ad network: " + std::to_string(rawConnections.size()) + " connection(s) did not close in time");
}

// ---------------------------------------------------------------------------
// ReferenceAdServer

ReferenceAdServer::ReferenceAdServer()
    : m_state(std::make_unique<State>())
{
}

ReferenceAdServer::~ReferenceAdServer()
{
    stop();
}

bool ReferenceAdServer::serve(const Options& options, bool handleSignals, const std::function<void(const std::string&)>& onListening,
    std::string* failure)
{
    auto fail = [&](std::string reason) {
        if (failure)
            *failure = std::move(reason);
        return false;
    };
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->context)
            return fail("the server is already running");
        AdCatalogue catalogue;
        std::string why;
        if (!options.adsDirectory.empty() && !catalogue.loadDirectory(options.adsDirectory, &why))
            return fail(why);
        m_state->catalogue = std::move(catalogue);
    }
    if (options.port < 0 || options.port > 65535)
        return fail("invalid port " + std::to_string(options.port));
    std::string host = options.host == "localhost" ? "127.0.0.1" : options.host;
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (!address)
        return fail("cannot listen on '" + options.host + "': not a numeric IP address");

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    SoupServer* server = soup_server_new("server-header", "zapri-reference-network ", nullptr);
    soup_server_add_handler(
        server, nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            static_cast<State*>(data)->handle(message);
        },
        m_state.get(), nullptr);
    GSocketAddress* socketAddress = g_inet_socket_address_new(address, guint16(options.port));
    g_object_unref(address);
    GError* error = nullptr;
    bool listening = soup_server_listen(server, socketAddress, SoupServerListenOptions(0), &error);
    g_object_unref(socketAddress);
    int port = 0;
    if (listening) {
        GSList* uris = soup_server_get_uris(server);
        if (uris)
            port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    if (!listening || port <= 0) {
        std::string reason = "cannot listen on " + hostForURL(host) + ":" + std::to_string(options.port) + ": " + (error ? error->message : "no address");
        g_clear_error(&error);
        g_object_unref(server);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return fail(reason);
    }

    GMainLoop* loop = g_main_loop_new(context, FALSE);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->host = host;
        m_state->port = port;
        m_state->context = context;
        m_state->loop = loop;
        m_state->server = server;
    }
    std::vector<GSource*> signalSources;
    if (handleSignals) {
        for (int signal : { SIGINT, SIGTERM }) {
            GSource* source = g_unix_signal_source_new(signal);
            g_source_set_callback(
                source, [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_CONTINUE;
                },
                loop, nullptr);
            g_source_attach(source, context);
            signalSources.push_back(source);
        }
    }
    platform::log("reference ad network listening on " + baseURL());
    if (onListening)
        onListening(baseURL());

    g_main_loop_run(loop);

    for (GSource* source : signalSources) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->loop = nullptr;
    }
    m_state->shutDown();
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->context = nullptr;
        m_state->redirectChains.clear();
        m_state->chainEnds.clear();
    }
    g_main_context_unref(context);
    return true;
}

bool ReferenceAdServer::start(const Options& options, std::string* failure)
{
    if (m_thread.joinable()) {
        if (failure)
            *failure = "the server is already running";
        return false;
    }
    auto started = std::make_shared<std::promise<std::string>>();
    auto result = started->get_future();
    m_thread = std::thread([this, options, started] {
        std::string why;
        if (!serve(
                options, false, [&started](const std::string&) { started->set_value({}); }, &why))
            started->set_value(why.empty() ? "cannot start" : why);
    });
    std::string why = result.get();
    if (why.empty())
        return true;
    m_thread.join();
    if (failure)
        *failure = why;
    return false;
}

bool ReferenceAdServer::runInCurrentThread(const Options& options, const std::function<void(const std::string&)>& onListening,
    std::string* failure)
{
    return serve(options, true, onListening, failure);
}

void ReferenceAdServer::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->loop && m_state->context) {
            GSource* source = g_idle_source_new();
            g_source_set_callback(
                source, [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                g_main_loop_ref(m_state->loop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
            g_source_attach(source, m_state->context);
            g_source_unref(source);
        }
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

int ReferenceAdServer::port() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->port;
}

std::string ReferenceAdServer::baseURL() const
{
    std::lock_guard lock(m_state->mutex);
    return "http://" + hostForURL(m_state->host) + ":" + std::to_string(m_state->port);
}

std::vector<RecordedRequest> ReferenceAdServer::receivedRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

void ReferenceAdServer::clearReceivedRequests()
{
    std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

size_t ReferenceAdServer::requestCount(std::string_view path) const
{
    std::lock_guard lock(m_state->mutex);
    return std::count_if(m_state->requests.begin(), m_state->requests.end(), [&](const RecordedRequest& request) { return request.path == path; });
}

bool ReferenceAdServer::waitForRequests(size_t count, std::chrono::milliseconds timeout, std::string_view path) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->requestArrived.wait_for(lock, timeout, [&] {
        if (path.empty())
            return m_state->requests.size() >= count;
        return size_t(std::count_if(m_state->requests.begin(), m_state->requests.end(), [&](const RecordedRequest& request) { return request.path == path; })) >= count;
    });
}

void ReferenceAdServer::setFault(std::string pathPrefix, Fault fault)
{
    std::lock_guard lock(m_state->mutex);
    for (auto& entry : m_state->faults) {
        if (entry.first == pathPrefix) {
            entry.second = std::move(fault);
            return;
        }
    }
    m_state->faults.emplace_back(std::move(pathPrefix), std::move(fault));
}

void ReferenceAdServer::clearFaults()
{
    std::lock_guard lock(m_state->mutex);
    m_state->faults.clear();
}

void ReferenceAdServer::setAdSequence(std::vector<std::string> adNames)
{
    std::lock_guard lock(m_state->mutex);
    m_state->catalogue.setSequence(std::move(adNames));
}

void ReferenceAdServer::setAd(std::string name, platform::Ref<platform::Dictionary> ad)
{
    std::lock_guard lock(m_state->mutex);
    m_state->catalogue.setAd(std::move(name), ad);
}

} // namespace zapri::server
