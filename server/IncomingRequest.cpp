/*
 * Reads a libsoup server message into an IncomingRequest. limitRequestBody must run before the
 * body arrives: it turns off libsoup's body accumulation and attaches a BodyCollector to the
 * message under a fixed key. readRequest later finds the collector by that key and moves its bytes
 * into the record. Without a collector, readRequest flattens libsoup's own body instead. The log
 * line and the base URL are then built from the record alone.
 */
#include "server/IncomingRequest.h"

#include "platform/system/GLibOwnership.h"
#include "server/QueryText.h"

#include <algorithm>
#include <cctype>
#include <libsoup/soup.h>
#include <memory>

namespace zapri::server {

using platform::GUniquePtr;

namespace {

// The body of a request as it arrives, kept while within the limit. Owned
// by the message (object data), so it goes with it.
struct BodyCollector {
    size_t limit { 0 };
    // Counts every byte that arrives, including those dropped, so the logged body size is the real
    // one.
    size_t received { 0 };
    bool tooLarge { false };
    std::string bytes;

    void take(GBytes* chunk)
    {
        gsize size = 0;
        const void* data = g_bytes_get_data(chunk, &size);
        received += size;
        // Example with limit 10: chunks of 6 and 6 bytes make received 12. The second chunk sets
        // tooLarge and frees what was kept, and nothing more is appended.
        if (!tooLarge && received > limit) {
            tooLarge = true;
            // Swapping with an empty string releases the buffer's memory, which clear() need not
            // do.
            std::string().swap(bytes);
        }
        if (!tooLarge)
            bytes.append(static_cast<const char*>(data), size);
    }
};

constexpr char bodyCollectorKey[] = "zapri-request-body";

// A host header we are willing to copy into URLs.
bool isPlainHost(std::string_view host)
{
    // Host names longer than 255 characters are refused.
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        // Only letters, digits and ". - : [ ]" pass. A Host header with '/', '@', spaces or other
        // bytes falls back to the server's own address.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

void limitRequestBody(SoupServerMessage* message, size_t limit)
{
    auto collector = std::make_unique<BodyCollector>();
    collector->limit = limit;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    // A declared length above the limit is refused before any chunk arrives. A chunked body is
    // checked chunk by chunk in take().
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH && size_t(soup_message_headers_get_content_length(headers)) > limit)
        collector->tooLarge = true;
    // libsoup would keep every chunk of the body; the collector keeps what fits.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    // The raw collector pointer stays valid as long as the message, because the message owns the
    // collector through object data.
    g_signal_connect(message, "got-chunk", G_CALLBACK(+[](SoupServerMessage*, GBytes* chunk, BodyCollector* collector) {
        collector->take(chunk);
    }),
        collector.get());
    // From here on the message owns the collector and deletes it with itself.
    g_object_set_data_full(G_OBJECT(message), bodyCollectorKey, collector.release(), [](gpointer data) { delete static_cast<BodyCollector*>(data); });
}

IncomingRequest readRequest(SoupServerMessage* message)
{
    IncomingRequest incoming;
    RecordedRequest& request = incoming.request;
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
    if (auto* collector = static_cast<BodyCollector*>(g_object_get_data(G_OBJECT(message), bodyCollectorKey))) {
        incoming.bodySize = collector->received;
        incoming.bodyTooLarge = collector->tooLarge;
        // The bytes are moved out of the collector, so reading the same message a second time
        // yields an empty body.
        request.body = std::move(collector->bytes);
    } else if (GUniquePtr<GBytes> bytes { soup_message_body_flatten(soup_server_message_get_request_body(message)) }) {
        gsize size = 0;
        const void* data = g_bytes_get_data(bytes.get(), &size);
        request.body.assign(static_cast<const char*>(data), size);
        incoming.bodySize = size;
    }
    return incoming;
}

std::string logPrefixOf(const IncomingRequest& incoming)
{
    const RecordedRequest& request = incoming.request;
    std::string line = request.method + " " + request.path + " keys=[";
    for (size_t index = 0; index < request.parameters.size(); ++index)
        line += (index ? "," : "") + request.parameters[index].first;
    return line + "] body=" + std::to_string(incoming.bodySize);
}

std::string hostForURL(const std::string& host)
{
    // Any host containing ':' is bracketed, for example "::1" becomes "[::1]".
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string baseURLFor(const RecordedRequest& request, const std::string& serverHost, int serverPort)
{
    // The Host header is used as it stands, port included, for example "localhost:8080".
    if (auto host = request.header("Host"); host && isPlainHost(*host))
        return "http://" + *host;
    return "http://" + hostForURL(serverHost) + ":" + std::to_string(serverPort);
}

} // namespace zapri::server
