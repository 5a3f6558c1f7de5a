// The reference ad network: a real HTTP server (libsoup) that answers every
// endpoint the ad client calls, for the `zapri server` command, the demo
// application and the integration tests.
//
// A started server runs on its own thread with its own GMainContext, so the
// caller's thread (and its main context) stays free for client code. The
// server keeps a record of the latest requests it received and can be told
// to misbehave on chosen paths (faults), both safe to use from any thread.
//
// Under load and against hostile clients: one request per connection (every
// reply says "Connection: close"), a listen queue of Listener::backlog,
// an idle time-out on every connection, accepting again after running out
// of descriptors, request bodies up to `bodyLimit` (larger ones get 413).
#pragma once

#include "platform/base/Dictionary.h"
#include "server/Content.h"
#include "server/Fault.h"
#include "server/RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zapri::server {

class ReferenceAdServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; // 0: an ephemeral port
        std::string adsDirectory; // every *.json file in it is an ad; empty: the built-in ads
        // A connection on which no byte moves for this long is closed; a
        // hanging fault's connection and a delayed reply's wait are not
        // cut short. Zero: never.
        std::chrono::seconds idleTimeout { 30 };
    };

    // Request bodies above this size are refused with 413.
    static constexpr size_t bodyLimit = size_t(1) << 20;
    // The record keeps the latest requests: at most this many, with at
    // most this many bytes of bodies.
    static constexpr size_t recordLimit = 1000;
    static constexpr size_t recordBodyBudget = 16 * bodyLimit;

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
    // A network on 127.0.0.1 also answers as the application store on
    // 127.0.0.3 and as the store's affiliate redirector on 127.0.0.2, at the
    // same port, so that store links never leave the machine: an affiliate
    // link redirects to the store, which redirects once more to its page
    // (two redirects), and "/redirect/loop/a" loops. Empty when the network
    // listens elsewhere or those addresses cannot be bound (store links
    // then stay on the network's own address).
    static constexpr const char* storeAffiliateAddress = "127.0.0.2";
    static constexpr const char* storeAddress = "127.0.0.3";
    std::string storeBaseURL() const;
    std::string affiliateBaseURL() const;

    // The record of received requests, in order of arrival: the latest
    // `recordLimit`, fewer when their bodies come to more than
    // `recordBodyBudget` bytes. Requests refused with 405 or 413 are kept
    // without their bodies.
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
    StoreSites listenAsStore(const std::string& host, int port);
    bool serve(const Options&, bool handleSignals, const std::function<void(const std::string&)>& onListening,
        std::string* failure);

    std::unique_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace zapri::server
