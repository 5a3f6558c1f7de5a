// A request as it arrives: its body kept up to a limit, read off libsoup's
// message into a record, the line that logs it, and the base URL its reply
// points back at.
#pragma once

#include "server/RecordedRequest.h"

#include <cstddef>
#include <string>

typedef struct _SoupServerMessage SoupServerMessage;

namespace zapri::server {

// Keeps at most `limit` bytes of the message's request body: a larger one
// is read and dropped as it arrives (a declared Content-Length above the
// limit drops it from the start), so it never takes memory. Called once the
// head has been read, before the body is.
void limitRequestBody(SoupServerMessage*, size_t limit);

struct IncomingRequest {
    RecordedRequest request; // without the body when it was too large
    size_t bodySize { 0 }; // the bytes of body received
    bool bodyTooLarge { false };
};

// The method, path, query, headers and body of the message.
IncomingRequest readRequest(SoupServerMessage*);

// "GET /path keys=[a,b] body=N": the query's keys, never their values, and
// the bytes of body received.
std::string logPrefixOf(const IncomingRequest&);

// An IPv6 address in brackets, any other host as it is.
std::string hostForURL(const std::string& host);

// "http://" and the request's Host header when it is a plain host name
// with an optional port, else the server's own address.
std::string baseURLFor(const RecordedRequest&, const std::string& serverHost, int serverPort);

} // namespace zapri::server
