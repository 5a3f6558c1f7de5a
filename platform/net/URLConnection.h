// One HTTP exchange on the main run loop, over libsoup.
//
// The client hears of every response's status before its body (redirects
// included: a redirect's response comes first, then the next one's), then
// of the body in pieces, then exactly one of finished or failed. After
// cancel() it hears nothing more. Redirects are followed.
#pragma once

#include "platform/base/Error.h"
#include "platform/base/RefCounted.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class URLConnection;

class URLConnectionClient {
public:
    virtual ~URLConnectionClient() = default;
    virtual void connectionDidReceiveResponse(URLConnection&, int statusCode) = 0;
    virtual void connectionDidReceiveData(URLConnection&, const char* bytes, size_t length) = 0;
    virtual void connectionDidFinishLoading(URLConnection&) = 0;
    // Transport failures and time-outs; the error is GIO's or libsoup's.
    virtual void connectionDidFail(URLConnection&, const Error&) = 0;
};

struct URLRequest {
    std::string url;
    std::string method { "GET" };
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as it is, without a content type.
    std::optional<std::string> body;
    // Seconds for the whole exchange, on the platform clock.
    double timeout { 60.0 };
};

class URLConnection : public RefCounted<URLConnection> {
public:
    // Starts the exchange; null when it cannot be started (a URL that is not
    // an absolute http or https URL). The client must outlive the
    // connection or cancel it first.
    static RefPtr<URLConnection> start(const URLRequest&, URLConnectionClient&);
    ~URLConnection();

    void cancel();
    bool isRunning() const { return m_client; }

private:
    struct Exchange;
    URLConnection(URLConnectionClient&);
    void readNext();
    void fail(const Error&);
    void finish();

    URLConnectionClient* m_client;
    Exchange* m_exchange { nullptr };
};

} // namespace platform
