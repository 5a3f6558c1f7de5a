// The server's own accepting of TCP connections, instead of libsoup's.
//
// libsoup 3.2's listener keeps GLib's listen queue of 10 connections, so a
// burst of clients waits seconds for retransmitted connection requests,
// and it stops accepting for good after one failed accept (no descriptor
// left). This one listens with a queue of `backlog`, gives every accepted
// socket an idle time-out, and when accepting fails it logs once and tries
// again every `retryInterval` until it succeeds.
//
// Used on the thread whose default main context it was started on.
#pragma once

#include "platform/system/GLibOwnership.h"

#include <chrono>
#include <functional>
#include <gio/gio.h>
#include <string>

namespace zapri::server {

class Listener {
public:
    static constexpr int backlog = 1024;
    static constexpr std::chrono::milliseconds retryInterval { 100 };

    Listener() = default;
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds to the address and listens. False, with the system's reason in
    // `failure`, when it cannot.
    bool listen(GSocketAddress*, std::string* failure);
    // The port bound, once listening.
    int port() const;

    // Accepts on `context`, handing each connection to `accepted`. A
    // connection on which no byte moves for `idleTimeout` fails its reads
    // and writes with G_IO_ERROR_TIMED_OUT (zero: never).
    void start(GMainContext*, std::chrono::seconds idleTimeout, std::function<void(GSocketConnection*)> accepted);
    // Stops accepting and closes the listening socket.
    void close();

private:
    void acceptWaiting();
    void watch();
    void pause(const platform::GUniquePtr<GError>&);

    platform::GRefPtr<GSocket> m_socket;
    GMainContext* m_context { nullptr };
    std::chrono::seconds m_idleTimeout { 0 };
    std::function<void(GSocketConnection*)> m_accepted;
    platform::AttachedGSource m_readable;
    platform::AttachedGSource m_retry;
    bool m_failing { false };
};

} // namespace zapri::server
