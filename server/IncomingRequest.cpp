#include "server/IncomingRequest.h"

#include "server/GLibOwnership.h"
#include "server/QueryText.h"

#include <algorithm>
#include <cctype>
#include <libsoup/soup.h>

namespace zapri::server {

namespace {

// A host header we are willing to copy into URLs.
bool isPlainHost(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

RecordedRequest readRequest(SoupServerMessage* message)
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
    if (GBytesPtr bytes { soup_message_body_flatten(body) }) {
        gsize size = 0;
        const void* data = g_bytes_get_data(bytes.get(), &size);
        request.body.assign(static_cast<const char*>(data), size);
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

std::string hostForURL(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string baseURLFor(const RecordedRequest& request, const std::string& serverHost, int serverPort)
{
    if (auto host = request.header("Host"); host && isPlainHost(*host))
        return "http://" + *host;
    return "http://" + hostForURL(serverHost) + ":" + std::to_string(serverPort);
}

} // namespace zapri::server
