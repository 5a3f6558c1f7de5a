#include "server/ReferenceAdServer.h"

#include "platform/base/Log.h"
#include "platform/system/GLibOwnership.h"
#include "server/AdCatalogue.h"
#include "server/FaultPlayer.h"
#include "server/IncomingRequest.h"
#include "server/Listener.h"
#include "server/RawConnections.h"
#include "server/Routes.h"

#include <csignal>
#include <future>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <mutex>

namespace zapri::server {

using platform::adoptGRef;
using platform::AttachedGSource;
using platform::GRefPtr;
using platform::GUniquePtr;

// Outlives each run: the record and the faults carry over from one serve() to the next, while the
// catalogue is replaced on every run.
struct ReferenceAdServer::State {
    // Safe to use from any thread.
    ReceivedRequests record { recordLimit, recordBodyBudget };
    FaultTable faults;
    Routes routes;

    // Set by the server thread while it serves; read by others under `mutex`.
    mutable std::mutex mutex;
    // Written by serve() once it is bound and read by the accessors; kept after serving ends, so
    // port() still returns the last port.
    std::string host;
    int port { 0 };
    // Non-null exactly while serve() runs past its setup; serve() refuses to start a second time
    // while it is set.
    GMainContext* context { nullptr }; // owned by serve()
    // Cleared before teardown begins, so stop() only posts a quit while the loop can still run it.
    GMainLoop* loop { nullptr }; // owned by serve()

    // Empty when listenAsStore() bound nothing; guarded by the mutex because storeBaseURL() reads
    // it from other threads.
    StoreSites storeSites;

    // The server thread's own.
    Listener listener;
    // The store and its affiliate redirector, each on a loopback address of
    // its own (see storeBaseURL()).
    std::vector<std::unique_ptr<Listener>> storeListeners;
    GRefPtr<SoupServer> server;
    RawConnections connections;

    void accept(GSocketConnection*);
    void handle(SoupServerMessage*);
    void shutDown();
};

// The SoupServer has no listening socket, so this is the only way a connection reaches it; a
// connection it will not take is only logged.
void ReferenceAdServer::State::accept(GSocketConnection* connection)
{
    auto local = adoptGRef(g_socket_connection_get_local_address(connection, nullptr));
    auto remote = adoptGRef(g_socket_connection_get_remote_address(connection, nullptr));
    GUniquePtr<GError> error;
    if (!soup_server_accept_iostream(server.get(), G_IO_STREAM(connection), local.get(), remote.get(), out(error)))
        platform::log(std::string("reference ad network: cannot serve a connection: ") + messageOf(error));
}

void ReferenceAdServer::State::handle(SoupServerMessage* message)
{
    IncomingRequest incoming = readRequest(message);
    RecordedRequest& request = incoming.request;
    // Computed per request from the request itself as well as the bound host and port.
    std::string base = baseURLFor(request, host, port);
    std::string logPrefix = logPrefixOf(incoming);
    // A refused request is recorded without its body.
    std::optional<Reply> refusal = incoming.bodyTooLarge ? bodyTooLarge() : routes.refusal(request);
    if (refusal)
        request.body.clear();
    // The request a redirect chain ends at is served as it is.
    std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
    std::optional<Fault> fault;
    // takeEnd consumes the entry, so only the first request to that target escapes faults; later
    // ones to the same target can get them again.
    if (!routes.redirectChains().takeEnd(target))
        fault = faults.take(request.path);
    // Recorded before any fault plays, so a request whose connection is made to hang or drop still
    // counts for waitFor.
    record.add(request);

    // Built only when wanted: here when there is no fault, or by the fault player when the fault
    // calls for it.
    auto normalReply = [&] { return refusal ? *refusal : routes.route(request, base); };
    if (fault) {
        FaultPlayer { connections, routes.redirectChains(), context }.play(*fault, message, request, base, logPrefix, normalReply);
        return;
    }
    Reply reply = normalReply();
    applyReply(message, reply);
    platform::log(logPrefix + " -> " + std::to_string(reply.status));
}

// Stops accepting first so nothing new arrives during teardown, then closes connections and the
// server, then waits on the context for at most two seconds and drains what is left pending.
void ReferenceAdServer::State::shutDown()
{
    listener.close();
    storeListeners.clear();
    // Close the raw connections; those still writing finish on their
    // cancelled callbacks, which the loop below lets run.
    connections.closeAll();
    soup_server_disconnect(server.get());
    server.reset();

    bool gaveUp = false;
    // The time-out is in milliseconds: after 2000 ms the callback sets gaveUp, which ends the wait
    // below even if connections never close.
    AttachedGSource guard { g_timeout_source_new(2000) };
    g_source_set_callback(
        guard.get(), [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp, nullptr);
    g_source_attach(guard.get(), context);
    // Blocking iteration; the guard makes sure one of them wakes within the bound.
    while (connections.hasOpenConnections() && !gaveUp)
        g_main_context_iteration(context, TRUE);
    // The guard's callback writes through a pointer to the local gaveUp, so it is dropped here,
    // before that local goes out of scope.
    guard.reset();
    // Let the closed connections' own callbacks run.
    for (int round = 0; round < 100 && g_main_context_iteration(context, FALSE); ++round) { }
    if (connections.hasOpenConnections())
        platform::log("reference ad network: " + std::to_string(connections.openConnectionCount()) + " connection(s) did not close in time");
}

ReferenceAdServer::ReferenceAdServer()
    : m_state(std::make_unique<State>())
{
}

// The serving thread uses m_state, so it is asked to quit and joined before m_state is destroyed.
ReferenceAdServer::~ReferenceAdServer()
{
    stop();
}

// Binds the affiliate address, then the store address, both at the network's port; if either
// fails, those already bound are dropped, so both are used or neither.
StoreSites ReferenceAdServer::listenAsStore(const std::string& host, int port)
{
    // Store links must lead to hosts other than the network's own, or every
    // link of the network would look like a store link to the client.
    // Loopback has room for that: the whole of 127.0.0.0/8 is this machine.
    if (host != "127.0.0.1")
        return {};
    StoreSites sites;
    for (auto [address, site] : { std::pair { storeAffiliateAddress, &sites.affiliate }, std::pair { storeAddress, &sites.store } }) {
        // The port is the one already bound, so an ephemeral port 0 has been resolved by now; a
        // null address counts as a failure below.
        auto socketAddress = adoptGRef(g_inet_socket_address_new_from_string(address, guint(port)));
        auto storeListener = std::make_unique<Listener>();
        std::string reason;
        if (!socketAddress || !storeListener->listen(socketAddress.get(), &reason)) {
            platform::log("reference ad network: cannot listen on " + std::string(address) + ":" + std::to_string(port) + " (" + reason
                + "); store links stay on the network's own address");
            m_state->storeListeners.clear();
            return {};
        }
        *site = "http://" + std::string(address) + ":" + std::to_string(port);
        m_state->storeListeners.push_back(std::move(storeListener));
    }
    return sites;
}

// Returns false only before the loop starts, and true once the loop has quit and teardown is over.
bool ReferenceAdServer::serve(const Options& options, bool handleSignals, const std::function<void(const std::string&)>& onListening,
    std::string* failure)
{
    auto fail = [&](std::string reason) {
        if (failure)
            *failure = std::move(reason);
        return false;
    };
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->context)
            return fail("the server is already running");
    }
    AdCatalogue catalogue;
    std::string why;
    // An empty directory leaves the default catalogue; every run installs a new one, replacing ads
    // and sequences set before this call.
    if (!options.adsDirectory.empty() && !catalogue.loadDirectory(options.adsDirectory, &why))
        return fail(why);
    m_state->routes.setCatalogue(std::move(catalogue));
    if (options.port < 0 || options.port > 65535)
        return fail("invalid port " + std::to_string(options.port));
    // g_inet_address_new_from_string parses numeric addresses only; the mapping also lets
    // listenAsStore accept "localhost".
    std::string host = options.host == "localhost" ? "127.0.0.1" : options.host;
    auto address = adoptGRef(g_inet_address_new_from_string(host.c_str()));
    if (!address)
        return fail("cannot listen on '" + options.host + "': not a numeric IP address");

    auto socketAddress = adoptGRef(g_inet_socket_address_new(address.get(), guint16(options.port)));
    Listener& listener = m_state->listener;
    std::string reason;
    if (!listener.listen(socketAddress.get(), &reason))
        return fail("cannot listen on " + hostForURL(host) + ":" + std::to_string(options.port) + ": " + reason);
    // With port 0 the system picks one; this reads back the port actually bound.
    int port = listener.port();
    StoreSites storeSites = listenAsStore(host, port);

    GUniquePtr<GMainContext> context { g_main_context_new() };
    // Made thread-default so the GIO work started on this thread runs on this context; popped only
    // after teardown.
    g_main_context_push_thread_default(context.get());
    // The server only serves the connections the listener hands it. With no
    // listener of its own, libsoup closes each connection after its reply
    // (every reply says so too): libsoup 3.2 leaks the descriptor of a
    // kept-alive connection that the client closes.
    auto server = adoptGRef(soup_server_new("server-header", "zapri-reference-network ", nullptr));
    // Gets a raw State pointer, which stays valid because the destructor stops and joins before
    // m_state goes.
    soup_server_add_handler(
        server.get(), nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            static_cast<State*>(data)->handle(message);
        },
        m_state.get(), nullptr);
    // Runs once the headers are in, letting limitRequestBody hold the body to bodyLimit, 1 << 20 =
    // 1048576 bytes.
    soup_server_add_early_handler(
        server.get(), nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
            limitRequestBody(message, bodyLimit);
        },
        nullptr, nullptr);
    GUniquePtr<GMainLoop> loop { g_main_loop_new(context.get(), FALSE) };
    {
        // Everything is published together only after it exists, so stop() never sees a loop
        // without its context.
        std::lock_guard lock(m_state->mutex);
        m_state->host = host;
        m_state->port = port;
        m_state->storeSites = storeSites;
        m_state->context = context.get();
        m_state->loop = loop.get();
    }
    // Set before the listeners start, since accept() hands their connections to this server.
    m_state->server = std::move(server);
    m_state->routes.setStoreSites(storeSites);
    auto accept = [state = m_state.get()](GSocketConnection* connection) { state->accept(connection); };
    listener.start(context.get(), options.idleTimeout, accept);
    for (auto& storeListener : m_state->storeListeners)
        storeListener->start(context.get(), options.idleTimeout, accept);
    std::vector<AttachedGSource> signalSources;
    // Only runInCurrentThread() asks for this; each signal quits the loop.
    if (handleSignals) {
        for (int signal : { SIGINT, SIGTERM }) {
            AttachedGSource source { g_unix_signal_source_new(signal) };
            g_source_set_callback(
                source.get(), [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_CONTINUE;
                },
                loop.get(), nullptr);
            g_source_attach(source.get(), context.get());
            signalSources.push_back(std::move(source));
        }
    }
    platform::log("reference ad network listening on " + baseURL());
    // For start(), this fulfils its promise, so it comes only after setup is complete.
    if (onListening)
        onListening(baseURL());

    g_main_loop_run(loop.get());

    // Removed first, so a signal during teardown does not reach the loop being taken down.
    signalSources.clear();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->loop = nullptr;
    }
    m_state->shutDown();
    loop.reset();
    g_main_context_pop_thread_default(context.get());
    // Ends of chains from this run would otherwise let matching requests in the next run skip
    // their faults.
    m_state->routes.redirectChains().clear();
    {
        std::lock_guard lock(m_state->mutex);
        // Cleared last; only now may serve() run again.
        m_state->context = nullptr;
    }
    return true;
}

// Blocks until the thread is listening or has failed; a promise is set once at most, since serve()
// fails only before it calls onListening.
bool ReferenceAdServer::start(const Options& options, std::string* failure)
{
    if (m_thread.joinable()) {
        if (failure)
            *failure = "the server is already running";
        return false;
    }
    // Shared so the promise stays alive for the thread's lambda however long it runs.
    auto started = std::make_shared<std::promise<std::string>>();
    auto result = started->get_future();
    m_thread = std::thread([this, options, started] {
        std::string why;
        if (!serve(
                options, false, [&started](const std::string&) { started->set_value({}); }, &why))
            started->set_value(why.empty() ? "cannot start" : why);
    });
    std::string why = result.get();
    if (why.empty())
        return true;
    // On failure serve() has already returned, so this join does not wait on a loop.
    m_thread.join();
    if (failure)
        *failure = why;
    return false;
}

bool ReferenceAdServer::runInCurrentThread(const Options& options, const std::function<void(const std::string&)>& onListening,
    std::string* failure)
{
    return serve(options, true, onListening, failure);
}

// Posts a quit to the server thread's own context under the mutex, so serve() cannot clear loop
// and context meanwhile; it joins unless called from the server thread itself, and a
// runInCurrentThread() server is only told to quit.
void ReferenceAdServer::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->loop && m_state->context) {
            // Attached, the source lives on in the context until it has run.
            GUniquePtr<GSource> source { g_idle_source_new() };
            g_source_set_callback(
                source.get(), [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                g_main_loop_ref(m_state->loop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
            g_source_attach(source.get(), m_state->context);
        }
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

int ReferenceAdServer::port() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->port;
}

std::string ReferenceAdServer::baseURL() const
{
    std::lock_guard lock(m_state->mutex);
    return "http://" + hostForURL(m_state->host) + ":" + std::to_string(m_state->port);
}

std::string ReferenceAdServer::storeBaseURL() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->storeSites.store;
}

std::string ReferenceAdServer::affiliateBaseURL() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->storeSites.affiliate;
}

std::vector<RecordedRequest> ReferenceAdServer::receivedRequests() const
{
    return m_state->record.all();
}

void ReferenceAdServer::clearReceivedRequests()
{
    m_state->record.clear();
}

size_t ReferenceAdServer::requestCount(std::string_view path) const
{
    return m_state->record.count(path);
}

bool ReferenceAdServer::waitForRequests(size_t count, std::chrono::milliseconds timeout, std::string_view path) const
{
    return m_state->record.waitFor(count, timeout, path);
}

// handle() looks up the faults by request path for every request except the one that ends a
// redirect chain.
void ReferenceAdServer::setFault(std::string pathPrefix, Fault fault)
{
    m_state->faults.set(std::move(pathPrefix), std::move(fault));
}

void ReferenceAdServer::clearFaults()
{
    m_state->faults.clear();
}

void ReferenceAdServer::setAdSequence(std::vector<std::string> adNames)
{
    m_state->routes.setAdSequence(std::move(adNames));
}

void ReferenceAdServer::setAd(std::string name, platform::Ref<platform::Dictionary> ad)
{
    m_state->routes.setAd(std::move(name), ad);
}

} // namespace zapri::server
