// A request as it arrives: read off libsoup's message into a record, the
// line that logs it, and the base URL its reply points back at.
#pragma once

#include "server/RecordedRequest.h"

#include <string>

typedef struct _SoupServerMessage SoupServerMessage;

namespace zapri::server {

// The method, path, query, headers and body of the message.
RecordedRequest readRequest(SoupServerMessage*);

// "GET /path keys=[a,b] body=N": the query's keys, never their values.
std::string logPrefixOf(const RecordedRequest&);

// An IPv6 address in brackets, any other host as it is.
std::string hostForURL(const std::string& host);

// "http://" and the request's Host header when it is a plain host name
// with an optional port, else the server's own address.
std::string baseURLFor(const RecordedRequest&, const std::string& serverHost, int serverPort);

} // namespace zapri::server
