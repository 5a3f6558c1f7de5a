/*
 * Supplies the device's location to one client through a provider that is chosen once: a fixed
 * position read from the user default "FixedLocation" when it parses, and otherwise GeoClue 2 over
 * the system D-Bus. LocationService holds the provider and the weakly held client.
 * startUpdatingLocation hands the client to the provider's start(), and stopUpdatingLocation calls
 * stop(). For GeoClue, isAvailable() must run before start(), because it opens the bus connection
 * that start() needs, and LocationService always calls it first. GeoClue's start is a chain of
 * asynchronous calls: GetClient, then DesktopId, the LocationUpdated subscription and Start; each
 * update is then read back one property at a time.
 */
#include "platform/system/LocationService.h"

#include "platform/system/Clock.h"
#include "platform/system/GLibOwnership.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"

#include <cstdio>
#include <gio/gio.h>
#include <optional>
#include <string>

namespace platform {

namespace {

// Takes its position from the "FixedLocation" user default and delivers it at most once per
// start().
class FixedLocationProvider final : public LocationProvider {
public:
    bool isAvailable() override { return fix().has_value(); }
    void start(LocationServiceClient& client) override
    {
        // Marked running before the default is read, so with no parsable position nothing is
        // delivered, yet the provider still counts as running until stop().
        m_running = true;
        auto position = fix();
        if (!position)
            return;
        // Delivered from the run loop, like a real service's first fix, and
        // only if the provider and the client are still there by then.
        callOnMainThread([weakThis = WeakPtr { *this }, weakClient = WeakPtr { client }, position = *position] {
            auto* provider = weakThis.get();
            auto* client = weakClient.get();
            // A stop() between start() and this callback clears m_running, so the queued position
            // is dropped; the timestamp is the time of delivery, not of start().
            if (provider && client && provider->m_running)
                client->locationServiceDidUpdate({ position.latitude, position.longitude, position.horizontalAccuracy, Clock::current().now() });
        });
    }
    void stop() override { m_running = false; }

private:
    static std::optional<LocationFix> fix()
    {
        // The default is read on every call, so the value in effect when start() runs is the one
        // delivered.
        auto text = UserDefaults::standard().stringForKey("FixedLocation");
        if (!text)
            return std::nullopt;
        // Accuracy stays 10 metres when the text gives only two numbers; latitude and longitude
        // are used only once sscanf reports them filled.
        double latitude, longitude, accuracy = 10.0;
        int fields = std::sscanf(text->c_str(), "%lf,%lf,%lf", &latitude, &longitude, &accuracy);
        // "48.8,2.3" gives 2 fields and accuracy 10; "48.8" gives 1, and an empty string gives
        // EOF, so both are refused; text after the third number is ignored.
        if (fields < 2)
            return std::nullopt;
        // The timestamp is left 0 here; start() stamps the delivered position with the clock's
        // current time.
        return LocationFix { latitude, longitude, accuracy, 0 };
    }
    bool m_running { false };
};

// GeoClue 2 over D-Bus. Its presence is checked once: a system bus whose
// daemon can start or already runs "org.freedesktop.GeoClue2".
//
// The D-Bus callbacks get a weak pointer to the provider as their user
// data: a reply that arrives after the provider has gone finds nobody.
class GeoClueProvider final : public LocationProvider {
public:
    // Stopping on destruction unsubscribes the signal and cancels pending calls, whose callbacks
    // then find the weak pointer empty.
    ~GeoClueProvider() override { stop(); }

    bool isAvailable() override
    {
        // The probe runs once; its answer, including a failed bus connection, is cached for the
        // provider's lifetime.
        if (m_checked)
            return m_available;
        m_checked = true;
        GUniquePtr<GError> error;
        auto bus = adoptGRef(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, out(error)));
        // Without a system bus m_bus stays empty, so start() also does nothing.
        if (!bus)
            return false;
        // Asks the bus daemon which names it can start on demand, with a 2000 ms timeout; a failed
        // call leaves GeoClue unavailable, but the bus is still kept.
        GUniquePtr<GVariant> reply { g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, out(error)) };
        if (reply) {
            GUniquePtr<GVariant> names { g_variant_get_child_value(reply.get(), 0) };
            GVariantIter iterator;
            g_variant_iter_init(&iterator, names.get());
            const char* name = nullptr;
            // "&s" borrows each string from the variant, so nothing is freed per name; the loop
            // runs to the end even after a match.
            while (g_variant_iter_loop(&iterator, "&s", &name)) {
                if (!g_strcmp0(name, "org.freedesktop.GeoClue2"))
                    m_available = true;
            }
        }
        // Kept whether or not GeoClue was found; start() depends on it being set.
        m_bus = std::move(bus);
        return m_available;
    }

    void start(LocationServiceClient& client) override
    {
        // A second start() while running is ignored, and with no bus (isAvailable() not called
        // yet, or unable to connect) nothing happens.
        if (!m_bus || m_started)
            return;
        m_started = true;
        m_client = client;
        // A fresh cancellable for each start lets stop() abort this run's pending calls without
        // touching a later run.
        m_cancellable = adoptGRef(g_cancellable_new());
        // Manager.GetClient, then set the desktop id and start; updates come
        // as LocationUpdated signals on the client object.
        g_dbus_connection_call(
            m_bus.get(), "org.freedesktop.GeoClue2", "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager",
            "GetClient", nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), [](GObject* source, GAsyncResult* result, gpointer data) {
            // Recovers the weak pointer passed as user data; the reply is finished even when the
            // provider has gone.
            auto weakThis = adoptCallbackData<WeakPtr<GeoClueProvider>>(data);
            GUniquePtr<GError> error;
            GUniquePtr<GVariant> reply { g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)) };
            auto* self = weakThis->get();
            if (!self)
                return;
            // Any failure, including cancellation by stop(), goes to reportError, which ignores
            // cancellation.
            if (!reply) {
                self->reportError(*error);
                return;
            }
            const char* path = nullptr;
            g_variant_get(reply.get(), "(&o)", &path);
            // stop() later sends Stop to this client object path, and startClient() subscribes on
            // it.
            self->m_clientPath = path;
            self->startClient(); }, callbackData(WeakPtr { *this }));
    }

    void stop() override
    {
        // Cancelling makes a pending GetClient or Start callback complete with a cancelled error,
        // which reportError drops.
        if (m_cancellable) {
            g_cancellable_cancel(m_cancellable.get());
            m_cancellable.reset();
        }
        if (m_signal)
            g_dbus_connection_signal_unsubscribe(m_bus.get(), m_signal);
        m_signal = 0;
        // Stop is sent with no callback or cancellable, so its outcome is never checked; it is
        // skipped when GetClient never answered.
        if (m_bus && !m_clientPath.empty())
            g_dbus_connection_call(m_bus.get(), "org.freedesktop.GeoClue2", m_clientPath.c_str(), "org.freedesktop.GeoClue2.Client", "Stop", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        m_clientPath.clear();
        // With the client cleared, a signal or error that is already queued delivers nothing.
        m_client = nullptr;
        m_started = false;
    }

private:
    // Drops cancellations and errors that arrive after the client has gone; an access-denied D-Bus
    // error maps to deniedCode and any other error to 0.
    void reportError(const GError& error)
    {
        bool cancelled = g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        bool denied = g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
        auto* client = m_client.get();
        if (cancelled || !client)
            return;
        client->locationServiceDidFail(denied ? LocationService::deniedCode : 0);
    }

    void startClient()
    {
        // Sets DesktopId to the program name, or to a fixed name when none is set; there is no
        // callback, so a failure here is never reported.
        g_dbus_connection_call(m_bus.get(), "org.freedesktop.GeoClue2", m_clientPath.c_str(), "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.freedesktop.GeoClue2.Client", "DesktopId", g_variant_new_string(g_get_prgname() ? g_get_prgname() : "zapri")),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), nullptr, nullptr);
        // The subscription's weak pointer is freed when it is unsubscribed.
        m_signal = g_dbus_connection_signal_subscribe(
            m_bus.get(), "org.freedesktop.GeoClue2", "org.freedesktop.GeoClue2.Client", "LocationUpdated",
            m_clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
                const char* newPath = nullptr;
                const char* oldPath = nullptr;
                // LocationUpdated carries the old and then the new Location object path; only the
                // new one is read.
                g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
                // Unlike the call callbacks, this one does not adopt the user data: the
                // subscription keeps it until it is unsubscribed, so each signal only borrows it.
                if (auto* self = static_cast<WeakPtr<GeoClueProvider>*>(data)->get())
                    self->readLocation(newPath); }, callbackData(WeakPtr { *this }), destroyCallbackData<WeakPtr<GeoClueProvider>>);
        // Start comes after the subscription, so the updates it triggers reach a handler that is
        // already in place.
        g_dbus_connection_call(
            m_bus.get(), "org.freedesktop.GeoClue2", m_clientPath.c_str(), "org.freedesktop.GeoClue2.Client", "Start", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), [](GObject* source, GAsyncResult* result, gpointer data) {
            auto weakThis = adoptCallbackData<WeakPtr<GeoClueProvider>>(data);
            GUniquePtr<GError> error;
            GUniquePtr<GVariant> reply { g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)) };
            auto* self = weakThis->get();
            if (!reply && self)
                self->reportError(*error); }, callbackData(WeakPtr { *this }));
    }

    // Reads Latitude, Longitude and Accuracy with three synchronous Get calls of up to 2000 ms
    // each; a failed call or a non-double value gives 0 for that field, and the position is
    // delivered anyway.
    void readLocation(const char* path)
    {
        auto* client = m_client.get();
        if (!client)
            return;
        auto property = [&](const char* name) {
            GUniquePtr<GVariant> reply { g_dbus_connection_call_sync(m_bus.get(), "org.freedesktop.GeoClue2", path, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.freedesktop.GeoClue2.Location", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr) };
            double value = 0;
            if (reply) {
                GUniquePtr<GVariant> boxed { g_variant_get_child_value(reply.get(), 0) };
                GUniquePtr<GVariant> inner { g_variant_get_variant(boxed.get()) };
                if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_DOUBLE))
                    value = g_variant_get_double(inner.get());
            }
            return value;
        };
        // The timestamp is taken once the properties have been read, not from the Location object.
        client->locationServiceDidUpdate({ property("Latitude"), property("Longitude"), property("Accuracy"), Clock::current().now() });
    }

    // m_checked and m_available cache the single probe made by isAvailable().
    bool m_checked { false };
    bool m_available { false };
    // True from start() until stop(), including while GetClient has not yet answered.
    bool m_started { false };
    GRefPtr<GDBusConnection> m_bus;
    GRefPtr<GCancellable> m_cancellable;
    // Empty until GetClient answers; stop() clears it.
    std::string m_clientPath;
    // 0 means there is no subscription.
    guint m_signal { 0 };
    // Weak, so a client destroyed mid-run receives nothing.
    WeakPtr<LocationServiceClient> m_client;
};

} // namespace

std::unique_ptr<LocationProvider> makeFixedLocationProvider()
{
    return std::make_unique<FixedLocationProvider>();
}

std::unique_ptr<LocationProvider> makeGeoClueProvider()
{
    return std::make_unique<GeoClueProvider>();
}

// Allocated on first use and never deleted, so it stays valid through static destruction.
LocationService& LocationService::shared()
{
    static LocationService* const service = new LocationService;
    return *service;
}

// The choice is made on the first call and then kept: a "FixedLocation" default set later does not
// switch away from GeoClue; only setProviderForTesting replaces it.
LocationProvider* LocationService::provider()
{
    if (!m_provider) {
        // A fixed position set by the user wins; otherwise GeoClue.
        auto fixed = makeFixedLocationProvider();
        if (fixed->isAvailable())
            m_provider = std::move(fixed);
        else
            m_provider = makeGeoClueProvider();
    }
    return m_provider.get();
}

bool LocationService::locationServicesEnabled()
{
    return provider()->isAvailable();
}

void LocationService::startUpdatingLocation()
{
    auto* client = m_client.get();
    // Returns without doing anything if already updating, if no client is set or it has gone, or
    // if the provider is unavailable; this isAvailable() call is also what opens GeoClue's bus
    // before start().
    if (m_updating || !client || !provider()->isAvailable())
        return;
    // m_updating only records that start() was requested; a provider that later fails still counts
    // as updating until stopUpdatingLocation().
    m_updating = true;
    provider()->start(*client);
}

void LocationService::stopUpdatingLocation()
{
    // stop() is called only for a run this service started.
    if (!m_updating)
        return;
    m_updating = false;
    provider()->stop();
}

void LocationService::setProviderForTesting(std::unique_ptr<LocationProvider> provider)
{
    // The current provider is stopped before the assignment destroys it; a null provider makes the
    // next provider() call choose again.
    stopUpdatingLocation();
    m_provider = std::move(provider);
}

} // namespace platform
