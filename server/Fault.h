// Misbehaviours of the reference network on chosen paths, and the table
// that says which one a request gets.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zapri::server {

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

// The faults by path prefix. Safe to use from any thread.
class FaultTable {
public:
    // Setting a prefix again replaces its fault.
    void set(std::string pathPrefix, Fault);
    void clear();
    // The fault a request to `path` gets, counted as used: the one of the
    // longest matching prefix that still applies. Paths under /redirect/
    // get none.
    std::optional<Fault> take(std::string_view path);

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, Fault>> m_faults;
};

} // namespace zapri::server
