// The reference ad network: a real HTTP server (libsoup) that answers every
// endpoint the ad client calls, for the `zapri server` command, the demo
// application and the integration tests.
//
// A started server runs on its own thread with its own GMainContext, so the
// caller's thread (and its main context) stays free for client code. The
// server keeps a record of every request it receives and can be told to
// misbehave on chosen paths (faults), both safe to use from any thread.
#pragma once

#include "platform/base/Dictionary.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zapri::server {

struct RecordedRequest {
    std::string method;
    std::string path; // as sent, still percent-encoded
    std::string query; // as sent, without the '?'
    // The query's pairs in order, percent-decoded; '+' stays '+'.
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first parameter of that name.
    std::optional<std::string> parameter(std::string_view key) const;
    std::vector<std::string> parameterKeys() const;
    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// A misbehaviour of the server on the paths that start with a prefix.
struct Fault {
    enum class Kind {
        Status, // this status code, with `body` (may be empty) typed `contentType`
        Delay, // the normal reply, sent `milliseconds` later
        Hang, // no reply at all; the connection closes when the server stops
        EmptyBody, // 200 with an empty body
        Body, // 200 with `body` verbatim, typed `contentType`
        Truncated, // the normal reply's headers, half of its body, then the connection closes
        Oversized, // 200 with a body of `byteCount` bytes, sent in chunks
        RedirectChain, // `hops` redirects (302), the last one to the requested URL
        RedirectLoop, // a redirect into two addresses that redirect to each other
    };

    Kind kind { Kind::Status };
    int statusCode { 500 };
    std::string body;
    std::string contentType { "application/json" };
    unsigned milliseconds { 0 };
    size_t byteCount { 0 };
    int hops { 0 };
    // How many requests it applies to; negative: every request.
    int remaining { -1 };

    static Fault status(int code, std::string body = {});
    static Fault delay(unsigned milliseconds);
    static Fault hang();
    static Fault emptyBody();
    static Fault verbatim(std::string body, std::string contentType = "application/json");
    static Fault truncated();
    static Fault oversized(size_t byteCount);
    static Fault redirectChain(int hops);
    static Fault redirectLoop();

    Fault times(int count) const
    {
        Fault copy = *this;
        copy.remaining = count;
        return copy;
    }
    Fault once() const { return times(1); }
};

class ReferenceAdServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; // 0: an ephemeral port
        std::string adsDirectory; // every *.json file in it is an ad; empty: the built-in ads
    };

    ReferenceAdServer();
    ~ReferenceAdServer();
    ReferenceAdServer(const ReferenceAdServer&) = delete;
    ReferenceAdServer& operator=(const ReferenceAdServer&) = delete;

    // Binds and serves on a thread of the server's own. False, with a reason
    // in `failure`, when the ads cannot be read or the address cannot be bound.
    bool start(const Options&, std::string* failure = nullptr);
    // Stops serving, closes every connection (hanging ones included) and
    // joins the thread. Does nothing when not started.
    void stop();

    // Serves on the calling thread until SIGINT or SIGTERM; `onListening` is
    // called with the base URL once bound. False, with a reason, when the
    // server could not start.
    bool runInCurrentThread(const Options&, const std::function<void(const std::string& baseURL)>& onListening,
        std::string* failure = nullptr);

    int port() const;
    std::string baseURL() const; // "http://127.0.0.1:PORT"

    // The record of received requests, in order of arrival.
    std::vector<RecordedRequest> receivedRequests() const;
    void clearReceivedRequests();
    size_t requestCount(std::string_view path) const;
    // Waits until at least `count` requests (to `path`, when not empty) have
    // been received, or the time-out has passed; true when they have.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout, std::string_view path = {}) const;

    void setFault(std::string pathPrefix, Fault);
    void clearFaults();

    // Which catalogue ads /ad_source.php serves, in turn (a name that is not
    // in the catalogue gives a 404 in its turn). Restarts the rotation.
    void setAdSequence(std::vector<std::string> adNames);
    // Adds or replaces an ad of the catalogue (a copy is kept); strings in it
    // may use "{base}" for the server's base URL.
    void setAd(std::string name, platform::Ref<platform::Dictionary>);

    // The server's inner state, shared with its helpers on the server thread.
    struct State;

private:
    bool serve(const Options&, bool handleSignals, const std::function<void(const std::string&)>& onListening,
        std::string* failure);

    std::unique_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace zapri::server
