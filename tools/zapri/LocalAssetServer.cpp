/*
 * Serves in-memory byte strings over HTTP on 127.0.0.1. start listens on a free port and records
 * the base URL. serve appends bytes to a list shared with the request handler and returns a URL
 * with their index, which the handler maps back from /asset/N. serve needs a successful start
 * first, or its URL lacks host and port.
 */
#include "tools/zapri/LocalAssetServer.h"

#include <charconv>
#include <libsoup/soup.h>
#include <string_view>

namespace zapri::tools {

using platform::adoptGRef;
using platform::GUniquePtr;
using platform::out;

namespace {

// "/asset/N": the Nth file served.
void handle(SoupServerMessage* message, const char* path, const std::vector<std::string>& files)
{
    // Set before the path is checked, so both file replies and 404 replies close the connection.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
    std::string_view rest(path);
    constexpr std::string_view prefix = "/asset/";
    size_t index = 0;
    if (rest.starts_with(prefix)) {
        rest.remove_prefix(prefix.size());
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
        // The rest of the path must be only digits and name an index inside the list. With two
        // files, /asset/1 serves the second, while /asset/1x, /asset/ and /asset/2 get 404.
        if (error == std::errc() && end == rest.data() + rest.size() && index < files.size()) {
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            // SOUP_MEMORY_COPY copies the body, so a later serve that grows the list cannot change
            // this reply.
            soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, files[index].data(), files[index].size());
            return;
        }
    }
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
}

} // namespace

LocalAssetServer::LocalAssetServer()
    : m_files(std::make_shared<Files>())
{
}

LocalAssetServer::~LocalAssetServer()
{
    if (m_server)
        soup_server_disconnect(m_server.get());
}

bool LocalAssetServer::start(std::string& failure)
{
    m_server = adoptGRef(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(
        m_server.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            handle(message, path, **static_cast<std::shared_ptr<Files>*>(data));
        },
        platform::callbackData(m_files), platform::destroyCallbackData<std::shared_ptr<Files>>);
    GUniquePtr<GError> error;
    if (!soup_server_listen_local(m_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, out(error))) {
        failure = std::string("cannot serve the assets on the loopback interface: ") + (error ? error->message : "unknown error");
        return false;
    }
    // The caller owns the returned list and its URIs, which are freed below. The port comes from
    // the first URI.
    GSList* uris = soup_server_get_uris(m_server.get());
    if (uris)
        m_baseURL = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (m_baseURL.empty()) {
        failure = "cannot serve the assets on the loopback interface: no address";
        return false;
    }
    return true;
}

std::string LocalAssetServer::serve(std::string bytes)
{
    m_files->push_back(std::move(bytes));
    // The index is the entry's position in the list, so the third call returns …/asset/2.
    return m_baseURL + "/asset/" + std::to_string(m_files->size() - 1);
}

} // namespace zapri::tools
