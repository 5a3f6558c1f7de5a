// A reply of the reference network, made before it is sent, and the ways
// of putting it into libsoup's message.
#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupServerMessage SoupServerMessage;

namespace zapri::server {

struct Reply {
    int status { 200 };
    std::string contentType; // empty: none (and then the body is empty too)
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Sets the message's status, headers and body from the reply.
void applyReply(SoupServerMessage*, const Reply&);

// 200 with the value as JSON, or 500 when it cannot be encoded.
Reply jsonReply(const platform::Value&);
Reply notFound();
Reply methodNotAllowed();
// 413, for a request body above the server's limit.
Reply bodyTooLarge();
// 200 with the PNG bytes, or 404 when there are none.
Reply pngReply(std::optional<std::string> png);
// 302 to `location`.
Reply redirectTo(std::string location);

// "HTTP/1.1 200 OK\r\n", for replies written by hand.
std::string statusLine(int status);

} // namespace zapri::server
