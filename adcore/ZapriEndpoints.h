// The ad network's three hosts (request, notice, static content) and the
// endpoints on them. The hosts come from the main bundle's information
// dictionary ("ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost",
// each a URL without a trailing slash such as "http://127.0.0.1:8080");
// without them the client uses the reference ad network on
// http://127.0.0.1:8080, which `zapri server --port 8080` starts.
#pragma once

#include <string>

namespace zapri::ZapriEndpoints {

inline constexpr const char* defaultHost = "http://127.0.0.1:8080";

std::string requestHost();
std::string noticeHost();
std::string staticHost();

// requestHost() + "/ad_source.php"
std::string adRequestEndpoint();
// noticeHost() + "/v1/pubcode/iphone_sdk_simulator_notice"
std::string developerNoticeEndpoint();

} // namespace zapri::ZapriEndpoints
