/*
 * Builds the Reply values the routes return and writes them into libsoup server messages. The
 * helpers fill status, content type, body and extra headers; applyReply sets "Connection: close"
 * before the reply's own headers. statusLine serves code that writes HTTP by hand.
 */
#include "server/Reply.h"

#include "platform/base/Exception.h"
#include "json/CJSONSerializer.h"

#include <libsoup/soup.h>

namespace zapri::server {

void applyReply(SoupServerMessage* message, const Reply& reply)
{
    soup_server_message_set_status(message, reply.status, nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    // The server closes every connection after its reply (see
    // ReferenceAdServer.cpp); saying so keeps clients from reusing it.
    soup_message_headers_replace(headers, "Connection", "close");
    // Appended, so two headers of one name both go out.
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // With no content type any body is left out: the empty Reply of /acquire gives 200 with no
    // body and no Content-Type.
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

Reply methodNotAllowed()
{
    return { 405, "text/plain; charset=utf-8", "method not allowed\n", {} };
}

Reply bodyTooLarge()
{
    return { 413, "text/plain; charset=utf-8", "request body too large\n", {} };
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
    // With no phrase it falls back to "Unknown"; statusLine(404) gives "HTTP/1.1 404 Not
    // Found\r\n".
    const char* phrase = soup_status_get_phrase(status);
    return "HTTP/1.1 " + std::to_string(status) + " " + (phrase ? phrase : "Unknown") + "\r\n";
}

} // namespace zapri::server
