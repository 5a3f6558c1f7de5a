// One HTTP exchange on the main run loop, over libsoup.
//
// The client hears of every response's status before its body (redirects
// included: a redirect's response comes first, then the next one's), then
// of the body in pieces, then exactly one of finished or failed. After
// cancel() it hears nothing more. Redirects are followed.
#pragma once

#include "platform/base/CompletionHandler.h"
#include "platform/base/Error.h"
#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class URLConnection;

class URLConnectionClient : public virtual CanMakeWeakPtr {
public:
    virtual ~URLConnectionClient() = default;
    virtual void connectionDidReceiveResponse(URLConnection&, int statusCode) = 0;
    virtual void connectionDidReceiveData(URLConnection&, const char* bytes, size_t length) = 0;
    virtual void connectionDidFinishLoading(URLConnection&) = 0;
    // Transport failures and time-outs; the error is GIO's or libsoup's.
    virtual void connectionDidFail(URLConnection&, const Error&) = 0;
};

// How a request treats cached answers. URL connections never cache, so they
// load every request afresh whatever it says; web views pass it on to the
// web engine.
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy,
    ReloadIgnoringCacheData,
    ReturnCacheDataElseLoad,
    ReturnCacheDataDontLoad,
    // Also past every cache between here and the server.
    ReloadIgnoringLocalAndRemoteCacheData,
};

struct URLRequest {
    std::string url;
    std::string method { "GET" };
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as it is, without a content type.
    std::optional<std::string> body;
    // Seconds for the whole exchange, on the platform clock.
    double timeout { 60.0 };
    URLRequestCachePolicy cachePolicy { URLRequestCachePolicy::UseProtocolCachePolicy };
};

class URLConnection : public RefCounted<URLConnection>, public virtual CanMakeWeakPtr {
public:
    // Starts the exchange; null when it cannot be started (a URL that is not
    // an absolute http or https URL). The client is referred to weakly: a
    // client that goes away stops the exchange and hears nothing more.
    static RefPtr<URLConnection> start(const URLRequest&, URLConnectionClient&);
    ~URLConnection();

    void cancel();
    bool isRunning() const { return bool(m_completion); }
    // The URL of the request under way: inside connectionDidReceiveResponse,
    // the one that gave that response (for a redirect, the URL redirected
    // from).
    std::string currentURL() const;

private:
    struct Exchange;
    explicit URLConnection(URLConnectionClient&);
    // The client while the exchange runs; stops the exchange when the client
    // has gone.
    URLConnectionClient* runningClient();
    void didReceiveResponse(int statusCode);
    void readNext();
    // Stops the timer and whatever is pending; the exchange's objects stay
    // until the connection goes.
    void endExchange();
    void fail(const Error&);
    void finish();

    WeakPtr<URLConnectionClient> m_client;
    // Tells the client how the exchange ended (finished, or failed with the
    // error): once, or never after cancel().
    CompletionHandler<void(URLConnection&, const Error*)> m_completion;
    std::unique_ptr<Exchange> m_exchange;
};

} // namespace platform
