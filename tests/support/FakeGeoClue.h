// A private D-Bus bus and a small GeoClue 2 service on it, for tests of the
// location provider against a real bus.
//
// PrivateBus starts a dbus-daemon of its own (GTestDBus) and stops it at the
// end of the scope. FakeGeoClue owns "org.freedesktop.GeoClue2" on that bus
// from a thread with its own main context, so it answers whatever the main
// thread does. It serves Manager.GetClient, Client.Start/Stop and, for every
// fix it was given, a Location object whose properties it reports through
// Properties.GetAll (after a delay, if asked). Client.Start announces the
// fixes in order with LocationUpdated signals.
#pragma once

#include "platform/system/GLibOwnership.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <gio/gio.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
// Lets GUniquePtr<GDBusNodeInfo> release its value with g_dbus_node_info_unref.
PLATFORM_GUNIQUE_DELETER(GDBusNodeInfo, g_dbus_node_info_unref);
} // namespace platform

namespace platform::test {

// Runs a dbus-daemon of its own for as long as the object lives; it can't be copied, so the daemon
// is taken down only once.
class PrivateBus {
public:
    PrivateBus()
        : m_bus(adoptGRef(g_test_dbus_new(G_TEST_DBUS_NONE)))
    {
        g_test_dbus_up(m_bus.get());
    }
    ~PrivateBus() { g_test_dbus_down(m_bus.get()); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Copies the address into a std::string, for example to pass to FakeGeoClue.
    std::string address() const { return g_test_dbus_get_bus_address(m_bus.get()); }

private:
    GRefPtr<GTestDBus> m_bus;
};

// One position served as a Location object; the three doubles become the Latitude, Longitude and
// Accuracy properties.
struct FakeFix {
    double latitude;
    double longitude;
    double accuracy;
    // Seconds and microseconds since 1970; without it the property is left out.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> timestamp;
};

// Serves the bus from its own thread; the main thread only builds and destroys it and reads the
// atomic counters.
class FakeGeoClue {
public:
    // Starts the serving thread and blocks until announceReady has run once, whether the name was
    // acquired, lost, or the connection could not be made.
    FakeGeoClue(std::string busAddress, std::vector<FakeFix> fixes, unsigned locationReplyDelayMilliseconds = 0)
        : m_address(std::move(busAddress))
        , m_fixes(std::move(fixes))
        , m_delay(locationReplyDelayMilliseconds)
        , m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context.get(), false))
    {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_lock);
        m_readyCondition.wait(lock, [this] { return m_ready; });
    }

    // g_main_context_invoke runs the quit on the serving thread, which owns the context; join then
    // waits for serve() to release the name, unregister the objects, close the connection and
    // drain pending sources.
    ~FakeGeoClue()
    {
        g_main_context_invoke(
            m_context.get(), [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE; }, m_loop.get());
        m_thread.join();
    }

    FakeGeoClue(const FakeGeoClue&) = delete;
    FakeGeoClue& operator=(const FakeGeoClue&) = delete;

    // Whether the name was ours once the constructor returned.
    bool owned() const { return m_owned; }
    int starts() const { return m_starts; }
    int locationReads() const { return m_locationReads; }
    int locationReplies() const { return m_locationReplies; }

private:
    // serve() takes the interfaces by position: 0 is Manager, 1 is Client and 2 is Location, so
    // this order must be kept.
    static constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <method name="Start"/>
    <method name="Stop"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";
    // GetClient always returns this one path, so every caller shares the same client.
    static constexpr const char* clientPath = "/org/freedesktop/GeoClue2/Client/1";

    // Paths count from 1: position 0 is Location/1, and methodCall subtracts 1 to get the index
    // back.
    static std::string locationPath(std::size_t index) { return "/org/freedesktop/GeoClue2/Location/" + std::to_string(index + 1); }

    // Pushing the context as this thread's default makes the connection's signal and method
    // callbacks run here, in m_loop.
    void serve()
    {
        g_main_context_push_thread_default(m_context.get());
        // Connects as a bus client that registers with the daemon, which owning a well-known name
        // needs.
        auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        m_connection = adoptGRef(g_dbus_connection_new_for_address_sync(m_address.c_str(), flags, nullptr, nullptr, nullptr));
        GUniquePtr<GDBusNodeInfo> node;
        std::vector<guint> objects;
        guint name = 0;
        // When the connection cannot be made, the else branch still calls announceReady, so the
        // constructor does not wait forever.
        if (m_connection) {
            node.reset(g_dbus_node_info_new_for_xml(introspection, nullptr));
            // Registers one Manager, one Client and one Location object per position, each
            // dispatched to methodCall with this object as user data.
            objects.push_back(registerObject("/org/freedesktop/GeoClue2/Manager", node->interfaces[0]));
            objects.push_back(registerObject(clientPath, node->interfaces[1]));
            for (std::size_t index = 0; index < m_fixes.size(); ++index)
                objects.push_back(registerObject(locationPath(index).c_str(), node->interfaces[2]));
            // Both callbacks go through announceReady, so only the first of acquired or lost
            // decides owned().
            name = g_bus_own_name_on_connection(
                m_connection.get(), "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE, [](GDBusConnection*, const char*, gpointer self) { static_cast<FakeGeoClue*>(self)->announceReady(true); }, [](GDBusConnection*, const char*, gpointer self) { static_cast<FakeGeoClue*>(self)->announceReady(false); }, this, nullptr);
            // Runs until the destructor's quit; the teardown below runs on this thread.
            g_main_loop_run(m_loop.get());
            g_bus_unown_name(name);
            for (guint object : objects)
                g_dbus_connection_unregister_object(m_connection.get(), object);
            g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
            m_connection.reset();
        } else
            announceReady(false);
        // Whatever is still pending on this context (a delayed reply) goes
        // with it.
        while (g_main_context_iteration(m_context.get(), false)) { }
        g_main_context_pop_thread_default(m_context.get());
    }

    // Only the first call takes effect; a later name loss does not change owned() or signal again.
    void announceReady(bool owned)
    {
        std::lock_guard lock(m_lock);
        if (m_ready)
            return;
        m_owned = owned;
        m_ready = true;
        m_readyCondition.notify_all();
    }

    guint registerObject(const char* path, GDBusInterfaceInfo* interface)
    {
        // No property getter: Properties calls come to methodCall, so that
        // their answers can be delayed.
        static const GDBusInterfaceVTable vtable { &FakeGeoClue::methodCall, nullptr, nullptr, {} };
        // Passes this as user data, which methodCall casts back.
        return g_dbus_connection_register_object(m_connection.get(), path, interface, &vtable, this, nullptr, nullptr);
    }

    // Dispatches on the method name alone, whatever the interface; anything unmatched, such as
    // Stop, Set or GetAll outside Location paths, gets an empty reply.
    static void methodCall(GDBusConnection*, const char*, const char* path, const char*, const char* method, GVariant*,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<FakeGeoClue*>(data);
        std::string name = method;
        if (name == "GetClient")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", clientPath));
        else if (name == "Start") {
            ++self.m_starts;
            // The Start reply is queued before the signals, so a caller sees Start complete before
            // the first LocationUpdated.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            for (std::size_t index = 0; index < self.m_fixes.size(); ++index) {
                // Each signal names the previous location as old, and "/" for the first; with two
                // positions this gives ("/", Location/1) then (Location/1, Location/2).
                std::string previous = index ? locationPath(index - 1) : "/";
                g_dbus_connection_emit_signal(self.m_connection.get(), nullptr, clientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                    g_variant_new("(oo)", previous.c_str(), locationPath(index).c_str()), nullptr);
            }
        } else if (name == "GetAll" && g_str_has_prefix(path, "/org/freedesktop/GeoClue2/Location/")) {
            ++self.m_locationReads;
            // Turns the path suffix back into an index, for example Location/2 into 1; Location/0
            // would wrap below zero and so fail the bounds check.
            std::size_t index = std::stoul(path + std::strlen("/org/freedesktop/GeoClue2/Location/")) - 1;
            if (index >= self.m_fixes.size()) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject", "no such location");
                return;
            }
            self.answerLater(invocation, index);
        } else
            g_dbus_method_invocation_return_value(invocation, nullptr); // Stop, setting DesktopId
    }

    // Replies after m_delay milliseconds on the serving thread's context; a delay of 0 still waits
    // for a later loop iteration rather than replying inside methodCall.
    void answerLater(GDBusMethodInvocation* invocation, std::size_t index)
    {
        struct Reply {
            FakeGeoClue* self;
            GRefPtr<GDBusMethodInvocation> invocation;
            std::size_t index;
        };
        // The guard drops only this function's reference; once attached, the context holds the
        // source until it fires or the context is drained.
        GUniquePtr<GSource> timeout { g_timeout_source_new(m_delay) };
        g_source_set_callback(
            timeout.get(), [](gpointer data) {
            auto& reply = *static_cast<Reply*>(data);
            const FakeFix& fix = reply.self->m_fixes[reply.index];
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&properties, "{sv}", "Latitude", g_variant_new_double(fix.latitude));
            g_variant_builder_add(&properties, "{sv}", "Longitude", g_variant_new_double(fix.longitude));
            g_variant_builder_add(&properties, "{sv}", "Accuracy", g_variant_new_double(fix.accuracy));
            // Timestamp is put in only when the FakeFix has one, so a position without it omits
            // the property.
            if (fix.timestamp)
                g_variant_builder_add(&properties, "{sv}", "Timestamp", g_variant_new("(tt)", guint64(fix.timestamp->first), guint64(fix.timestamp->second)));
            g_dbus_method_invocation_return_value(reply.invocation.get(), g_variant_new("(a{sv})", &properties));
            // Counted after the reply is sent, so locationReads minus locationReplies is the
            // number of answers still pending.
            ++reply.self->m_locationReplies;
            // The Reply holds its own reference on the invocation, and destroyCallbackData frees
            // it after the single firing.
            return G_SOURCE_REMOVE; }, callbackData(Reply { this, GRefPtr<GDBusMethodInvocation>(invocation), index }), destroyCallbackData<Reply>);
        g_source_attach(timeout.get(), m_context.get());
    }

    std::string m_address;
    std::vector<FakeFix> m_fixes;
    unsigned m_delay;
    GUniquePtr<GMainContext> m_context;
    GUniquePtr<GMainLoop> m_loop;
    GRefPtr<GDBusConnection> m_connection;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_readyCondition;
    // Guarded by m_lock and waited on through m_readyCondition.
    bool m_ready { false };
    std::atomic<bool> m_owned { false };
    // Atomic because the serving thread writes these counters while the main thread reads them.
    std::atomic<int> m_starts { 0 };
    std::atomic<int> m_locationReads { 0 };
    std::atomic<int> m_locationReplies { 0 };
};

} // namespace platform::test
