// Shared pieces of the reference server's tests: a synchronous libsoup
// client, an asynchronous one running on its own main context, raw socket
// exchanges, a lowered descriptor limit, PNG decoding and JSON decoding.
#pragma once

#include "platform/base/Data.h"
#include "platform/base/Dictionary.h"
#include "server/ReferenceAdServer.h"
#include "json/CJSONDeserializer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zapri::server::testing {

struct HTTPResult {
    int status { 0 }; // 0 when no response arrived
    std::string body;
    std::string contentType;
    std::string finalURL;
    std::vector<std::pair<std::string, std::string>> headers;
    GQuark errorDomain { 0 };
    int errorCode { 0 };
    std::string errorMessage;

    bool failed() const { return errorDomain != 0; }
    std::optional<std::string> header(std::string_view name) const
    {
        for (const auto& [key, value] : headers) {
            if (g_ascii_strcasecmp(key.c_str(), std::string(name).c_str()) == 0)
                return value;
        }
        return std::nullopt;
    }
};

inline void takeError(HTTPResult& result, GError* error)
{
    if (!error)
        return;
    result.errorDomain = error->domain;
    result.errorCode = error->code;
    result.errorMessage = error->message;
    g_error_free(error);
}

inline void takeResponse(HTTPResult& result, SoupMessage* message)
{
    result.status = int(soup_message_get_status(message));
    if (const char* type = soup_message_headers_get_content_type(soup_message_get_response_headers(message), nullptr))
        result.contentType = type;
    soup_message_headers_foreach(
        soup_message_get_response_headers(message), [](const char* name, const char* value, gpointer data) {
            static_cast<HTTPResult*>(data)->headers.emplace_back(name, value);
        },
        &result);
    char* uri = g_uri_to_string(soup_message_get_uri(message));
    result.finalURL = uri;
    g_free(uri);
}

inline void takeBytes(HTTPResult& result, GBytes* bytes)
{
    if (!bytes)
        return;
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    result.body.assign(static_cast<const char*>(data), size);
    g_bytes_unref(bytes);
}

// Blocking requests from the calling thread (the server answers from its own).
class HTTPClient {
public:
    explicit HTTPClient(unsigned timeoutSeconds = 20)
        : m_session(soup_session_new_with_options("timeout", timeoutSeconds, nullptr))
    {
    }
    ~HTTPClient() { g_object_unref(m_session); }
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    HTTPResult request(const std::string& method, const std::string& url, const std::string* body = nullptr,
        const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        HTTPResult result;
        SoupMessage* message = soup_message_new(method.c_str(), url.c_str());
        if (!message) {
            result.errorDomain = g_quark_from_static_string("test-bad-url");
            return result;
        }
        for (const auto& [name, value] : headers)
            soup_message_headers_replace(soup_message_get_request_headers(message), name.c_str(), value.c_str());
        if (body) {
            GBytes* bytes = g_bytes_new(body->data(), body->size());
            soup_message_set_request_body_from_bytes(message, nullptr, bytes);
            g_bytes_unref(bytes);
        }
        GError* error = nullptr;
        takeBytes(result, soup_session_send_and_read(m_session, message, nullptr, &error));
        takeError(result, error);
        takeResponse(result, message);
        g_object_unref(message);
        return result;
    }
    HTTPResult get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        return request("GET", url, nullptr, headers);
    }
    HTTPResult post(const std::string& url, const std::string& body) { return request("POST", url, &body); }

    struct Streamed {
        int status { 0 };
        size_t bytes { 0 };
        std::string head; // the first bytes
        std::string tail; // the last two bytes
        bool complete { false }; // the body ended normally
        std::string error;
    };
    // Reads a body in pieces and keeps only its size and its ends.
    Streamed stream(const std::string& url, size_t maximumReads)
    {
        Streamed result;
        SoupMessage* message = soup_message_new("GET", url.c_str());
        GError* error = nullptr;
        GInputStream* input = soup_session_send(m_session, message, nullptr, &error);
        result.status = int(soup_message_get_status(message));
        std::vector<char> buffer(256 * 1024);
        for (size_t reads = 0; input && reads < maximumReads; ++reads) {
            gssize count = g_input_stream_read(input, buffer.data(), buffer.size(), nullptr, &error);
            if (count <= 0) {
                result.complete = count == 0;
                break;
            }
            if (result.head.size() < 16)
                result.head.append(buffer.data(), std::min<size_t>(size_t(count), 16 - result.head.size()));
            result.tail.append(buffer.data() + std::max<gssize>(0, count - 2), buffer.data() + count);
            result.tail.erase(0, result.tail.size() > 2 ? result.tail.size() - 2 : 0);
            result.bytes += size_t(count);
        }
        if (error) {
            result.error = error->message;
            g_error_free(error);
        }
        if (input)
            g_object_unref(input);
        g_object_unref(message);
        return result;
    }

private:
    SoupSession* m_session;
};

// Asynchronous requests on a main context of their own, pushed as the
// thread's default while the object lives; results in order of completion.
class AsyncClient {
public:
    AsyncClient()
        : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
        // libsoup's default of two connections per host would queue the
        // third of several hanging requests.
        m_session = soup_session_new_with_options("max-conns-per-host", 16, nullptr);
    }
    ~AsyncClient()
    {
        for (auto& entry : m_entries)
            g_cancellable_cancel(entry->cancellable);
        // Let the cancelled requests come back (bounded).
        runUntil([this] { return pending() == 0; }, 5000);
        g_object_unref(m_session);
        for (int round = 0; round < 100 && g_main_context_iteration(m_context, FALSE); ++round) { }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    AsyncClient(const AsyncClient&) = delete;
    AsyncClient& operator=(const AsyncClient&) = delete;

    size_t start(const std::string& url)
    {
        auto entry = std::make_unique<Entry>();
        entry->message = soup_message_new("GET", url.c_str());
        entry->cancellable = g_cancellable_new();
        Entry* raw = entry.get();
        raw->owner = this;
        m_entries.push_back(std::move(entry));
        soup_session_send_and_read_async(m_session, raw->message, G_PRIORITY_DEFAULT, raw->cancellable, finished, raw);
        return m_entries.size() - 1;
    }
    void cancel(size_t index) { g_cancellable_cancel(m_entries[index]->cancellable); }

    bool done(size_t index) const { return m_entries[index]->done; }
    const HTTPResult& result(size_t index) const { return m_entries[index]->result; }
    const std::vector<size_t>& completionOrder() const { return m_order; }
    size_t pending() const
    {
        size_t count = 0;
        for (const auto& entry : m_entries)
            count += !entry->done;
        return count;
    }

    // Runs the context until the condition holds or `guardMilliseconds`
    // have passed (a guard against a broken server, not a measurement).
    // The condition is checked after every event and every few milliseconds.
    template<typename Condition> bool runUntil(Condition condition, unsigned guardMilliseconds)
    {
        bool expired = false;
        GSource* guard = g_timeout_source_new(guardMilliseconds);
        g_source_set_callback(
            guard, [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &expired, nullptr);
        g_source_attach(guard, m_context);
        // A tick, so that conditions on the server's side are seen too.
        GSource* tick = g_timeout_source_new(5);
        g_source_set_callback(
            tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(tick, m_context);
        for (int round = 0; round < 1000000 && !condition() && !expired; ++round)
            g_main_context_iteration(m_context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
        g_source_destroy(guard);
        g_source_unref(guard);
        return condition();
    }

    GMainContext* context() const { return m_context; }

private:
    struct Entry {
        AsyncClient* owner { nullptr };
        SoupMessage* message { nullptr };
        GCancellable* cancellable { nullptr };
        bool done { false };
        HTTPResult result;
        ~Entry()
        {
            g_object_unref(message);
            g_object_unref(cancellable);
        }
    };

    static void finished(GObject* source, GAsyncResult* asyncResult, gpointer data)
    {
        auto* entry = static_cast<Entry*>(data);
        GError* error = nullptr;
        takeBytes(entry->result, soup_session_send_and_read_finish(SOUP_SESSION(source), asyncResult, &error));
        takeError(entry->result, error);
        takeResponse(entry->result, entry->message);
        entry->done = true;
        for (size_t index = 0; index < entry->owner->m_entries.size(); ++index) {
            if (entry->owner->m_entries[index].get() == entry)
                entry->owner->m_order.push_back(index);
        }
    }

    GMainContext* m_context;
    SoupSession* m_session { nullptr };
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<size_t> m_order;
};

// Sends bytes on a fresh connection and reads until the server closes it
// (or `maximumReads` reads, or a 10-second socket time-out).
inline std::string rawExchange(int port, const std::string& request, size_t maximumReads = 1000)
{
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 10);
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_to_host(client, "127.0.0.1", guint16(port), nullptr, &error);
    g_object_unref(client);
    if (!connection) {
        std::string message = error ? error->message : "no connection";
        g_clear_error(&error);
        return "connect failed: " + message;
    }
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(output, request.data(), request.size(), nullptr, nullptr, nullptr);
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    std::string response;
    char buffer[4096];
    for (size_t reads = 0; reads < maximumReads; ++reads) {
        gssize count = g_input_stream_read(input, buffer, sizeof buffer, nullptr, nullptr);
        if (count <= 0)
            break;
        response.append(buffer, size_t(count));
    }
    g_object_unref(connection);
    return response;
}

// A TCP connection to 127.0.0.1 made with plain sockets, for tests that
// count descriptors or send exact bytes: one descriptor, no GLib object.
class RawSocket {
public:
    // Connects; with `waitForConnection` false the connection may still be
    // in progress (see established()).
    explicit RawSocket(int port, bool waitForConnection = true)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (waitForConnection ? 0 : SOCK_NONBLOCK), 0);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            m_error = errno;
            ::close(std::exchange(m_fd, -1));
            return;
        }
        if (!waitForConnection)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
    ~RawSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawSocket(RawSocket&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_error(other.m_error)
    {
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    RawSocket& operator=(RawSocket&&) = delete;

    // False when the socket could not be made or connected; error() tells why.
    bool isOpen() const { return m_fd >= 0; }
    std::string error() const { return std::strerror(m_error); }

    // True once the connection is established (the server's system has
    // taken it into its listen queue), waiting up to `guardMilliseconds`.
    bool established(int guardMilliseconds)
    {
        pollfd writable { m_fd, POLLOUT, 0 };
        if (m_fd < 0 || ::poll(&writable, 1, guardMilliseconds) != 1)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && !error;
    }

    bool send(std::string_view bytes)
    {
        while (m_fd >= 0 && !bytes.empty()) {
            ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(size_t(sent));
        }
        return m_fd >= 0;
    }

    // True when bytes or the end of the connection wait to be read, waiting
    // up to `guardMilliseconds` for them.
    bool readable(int guardMilliseconds)
    {
        pollfd readable { m_fd, POLLIN, 0 };
        return m_fd >= 0 && ::poll(&readable, 1, guardMilliseconds) == 1;
    }

    // Reads one reply: until its head and the Content-Length bytes of its
    // body have arrived, the server closes, or `guardMilliseconds` pass
    // without a byte.
    std::string readReply(int guardMilliseconds = 10000)
    {
        std::string reply;
        while (!isComplete(reply) && readable(guardMilliseconds)) {
            char buffer[4096];
            ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            reply.append(buffer, size_t(count));
        }
        return reply;
    }

    // Reads until the server closes the connection (true) or
    // `guardMilliseconds` pass without a byte (false).
    bool readUntilClosed(int guardMilliseconds, size_t* received = nullptr)
    {
        std::vector<char> buffer(64 * 1024);
        while (readable(guardMilliseconds)) {
            ssize_t count = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (count <= 0)
                return true;
            if (received)
                *received += size_t(count);
        }
        return false;
    }

private:
    static bool isComplete(const std::string& reply)
    {
        size_t head = reply.find("\r\n\r\n");
        if (head == std::string::npos)
            return false;
        std::string lowered = reply.substr(0, head);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t length = lowered.find("\r\ncontent-length:");
        if (length == std::string::npos)
            return true;
        return reply.size() - head - 4 >= std::stoul(lowered.substr(length + 17));
    }

    int m_fd { -1 };
    int m_error { 0 };
};

// Lowers the soft limit on open descriptors while it lives, so that only
// `headroom` more can be opened and running out of them is quick.
class LowDescriptorLimit {
public:
    explicit LowDescriptorLimit(int headroom)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        std::vector<int> open;
        if (DIR* directory = ::opendir("/proc/self/fd")) {
            while (dirent* entry = ::readdir(directory)) {
                if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
                    open.push_back(std::atoi(entry->d_name));
            }
            ::closedir(directory);
        }
        // A new descriptor takes the lowest free number, and none may reach
        // the limit: put it just above the headroom-th free number.
        int number = 0;
        for (int free = 0; free < headroom; ++number)
            free += std::find(open.begin(), open.end(), number) == open.end();
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, rlim_t(number));
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~LowDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    LowDescriptorLimit(const LowDescriptorLimit&) = delete;
    LowDescriptorLimit& operator=(const LowDescriptorLimit&) = delete;

private:
    rlimit m_saved {};
};

struct DecodedImage {
    int width { 0 };
    int height { 0 };
    bool hasAlpha { false };
    int cornerAlpha { -1 }; // alpha of the top-left pixel
};

inline std::optional<DecodedImage> decodeImage(const std::string& bytes, const char* type = "png")
{
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    if (!loader) {
        g_clear_error(&error);
        return std::nullopt;
    }
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    g_clear_error(&error);
    std::optional<DecodedImage> image;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (written && closed && pixbuf) {
        image = DecodedImage { gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), bool(gdk_pixbuf_get_has_alpha(pixbuf)), -1 };
        if (image->hasAlpha)
            image->cornerAlpha = gdk_pixbuf_read_pixels(pixbuf)[3];
    }
    g_object_unref(loader);
    return image;
}

inline platform::RefPtr<platform::Dictionary> decodeObject(const std::string& body)
{
    return json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(body));
}

inline std::string stringIn(const platform::Dictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return {};
    auto* value = dictionary->objectForKey<platform::String>(key);
    return value ? std::string(value->utf8()) : std::string();
}

// A started server and a blocking client for each test.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE(server.start({}, &failure)) << failure;
    }
    void TearDown() override { server.stop(); }

    std::string url(std::string_view pathAndQuery) const { return server.baseURL() + std::string(pathAndQuery); }

    ReferenceAdServer server;
    HTTPClient client;
};

} // namespace zapri::server::testing
