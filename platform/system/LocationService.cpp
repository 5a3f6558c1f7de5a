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

class FixedLocationProvider final : public LocationProvider {
public:
    bool isAvailable() override { return fix().has_value(); }
    void start(LocationServiceClient& client) override
    {
        m_running = true;
        auto position = fix();
        if (!position)
            return;
        // Delivered from the run loop, like a real service's first fix, and
        // only if the provider and the client are still there by then.
        callOnMainThread([weakThis = WeakPtr { *this }, weakClient = WeakPtr { client }, position = *position] {
            auto* provider = weakThis.get();
            auto* client = weakClient.get();
            if (provider && client && provider->m_running)
                client->locationServiceDidUpdate({ position.latitude, position.longitude, position.horizontalAccuracy, Clock::current().now() });
        });
    }
    void stop() override { m_running = false; }

private:
    static std::optional<LocationFix> fix()
    {
        auto text = UserDefaults::standard().stringForKey("FixedLocation");
        if (!text)
            return std::nullopt;
        double latitude, longitude, accuracy = 10.0;
        int fields = std::sscanf(text->c_str(), "%lf,%lf,%lf", &latitude, &longitude, &accuracy);
        if (fields < 2)
            return std::nullopt;
        return LocationFix { latitude, longitude, accuracy, 0 };
    }
    bool m_running { false };
};

constexpr const char* geoClueName = "org.freedesktop.GeoClue2";
constexpr int callTimeoutMilliseconds = 2000;

// GeoClue 2 over D-Bus, on the system bus or on the bus at a given address.
// Nothing here waits for the bus: every call is asynchronous and its reply
// comes back on the main run loop.
//
// Its presence is checked once: a bus whose daemon can start
// "org.freedesktop.GeoClue2" or where that name already has an owner. The
// first isAvailable() starts the check and answers false until the answer
// has arrived; the answer is then kept for the life of the provider.
//
// The D-Bus callbacks get a weak pointer to the provider as their user
// data: a reply that arrives after the provider has gone finds nobody.
class GeoClueProvider final : public LocationProvider {
public:
    explicit GeoClueProvider(std::optional<std::string> busAddress)
        : m_busAddress(std::move(busAddress))
    {
    }

    ~GeoClueProvider() override
    {
        stop();
        if (m_checkCancellable)
            g_cancellable_cancel(m_checkCancellable.get());
    }

    bool isAvailable() override
    {
        if (m_availability == Availability::Unknown)
            checkAvailability();
        return m_availability == Availability::Available;
    }

    void start(LocationServiceClient& client) override
    {
        if (!m_bus || m_started)
            return;
        m_started = true;
        m_client = client;
        m_cancellable = adoptGRef(g_cancellable_new());
        // Manager.GetClient, then set the desktop id and start; updates come
        // as LocationUpdated signals on the client object.
        call(geoClueName, "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager", "GetClient", nullptr, G_VARIANT_TYPE("(o)"),
            m_cancellable.get(), &GeoClueProvider::clientCreated, -1);
    }

    void stop() override
    {
        if (m_cancellable) {
            g_cancellable_cancel(m_cancellable.get());
            m_cancellable.reset();
        }
        if (m_signal)
            g_dbus_connection_signal_unsubscribe(m_bus.get(), m_signal);
        m_signal = 0;
        if (m_bus && !m_clientPath.empty())
            g_dbus_connection_call(m_bus.get(), geoClueName, m_clientPath.c_str(), "org.freedesktop.GeoClue2.Client", "Stop", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        m_clientPath.clear();
        m_client = nullptr;
        m_started = false;
    }

private:
    enum class Availability { Unknown,
        Checking,
        Available,
        Unavailable };

    // What a reply is handed to: the reply, or null and the error.
    using ReplyHandler = void (GeoClueProvider::*)(GVariant* reply, const GError* error);
    struct PendingCall {
        WeakPtr<GeoClueProvider> provider;
        ReplyHandler handler;
    };

    // Calls a method on the bus; the reply goes to the handler if the
    // provider is still there by then. Calls that wait for the service's
    // own work (GetClient, and Start, which may wait for the user's
    // permission) have no time-out.
    void call(const char* destination, const char* path, const char* interface, const char* method, GVariant* parameters, const GVariantType* replyType,
        GCancellable* cancellable, ReplyHandler handler, int timeoutMilliseconds = callTimeoutMilliseconds)
    {
        g_dbus_connection_call(
            m_bus.get(), destination, path, interface, method, parameters, replyType, G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto pending = adoptCallbackData<PendingCall>(data);
                GUniquePtr<GError> error;
                GUniquePtr<GVariant> reply { g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)) };
                if (auto* self = pending->provider.get())
                    (self->*pending->handler)(reply.get(), error.get());
            },
            callbackData(PendingCall { WeakPtr { *this }, handler }));
    }

    void checkAvailability()
    {
        m_availability = Availability::Checking;
        m_checkCancellable = adoptGRef(g_cancellable_new());
        if (m_busAddress) {
            auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
            g_dbus_connection_new_for_address(
                m_busAddress->c_str(), flags, nullptr, m_checkCancellable.get(), [](GObject*, GAsyncResult* result, gpointer data) {
                auto weakThis = adoptCallbackData<WeakPtr<GeoClueProvider>>(data);
                auto bus = adoptGRef(g_dbus_connection_new_for_address_finish(result, nullptr));
                if (auto* self = weakThis->get())
                    self->busConnected(std::move(bus)); }, callbackData(WeakPtr { *this }));
            return;
        }
        g_bus_get(
            G_BUS_TYPE_SYSTEM, m_checkCancellable.get(), [](GObject*, GAsyncResult* result, gpointer data) {
            auto weakThis = adoptCallbackData<WeakPtr<GeoClueProvider>>(data);
            auto bus = adoptGRef(g_bus_get_finish(result, nullptr));
            if (auto* self = weakThis->get())
                self->busConnected(std::move(bus)); }, callbackData(WeakPtr { *this }));
    }

    void busConnected(GRefPtr<GDBusConnection> bus)
    {
        if (!bus) {
            m_availability = Availability::Unavailable;
            return;
        }
        m_bus = std::move(bus);
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
            m_checkCancellable.get(), &GeoClueProvider::activatableNamesArrived);
    }

    void activatableNamesArrived(GVariant* reply, const GError*)
    {
        if (reply) {
            GUniquePtr<GVariant> names { g_variant_get_child_value(reply, 0) };
            GVariantIter iterator;
            g_variant_iter_init(&iterator, names.get());
            const char* name = nullptr;
            while (g_variant_iter_loop(&iterator, "&s", &name)) {
                if (!g_strcmp0(name, geoClueName)) {
                    m_availability = Availability::Available;
                    return;
                }
            }
        }
        // Not started on demand; it may still be running already.
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", geoClueName), G_VARIANT_TYPE("(b)"),
            m_checkCancellable.get(), &GeoClueProvider::nameOwnerArrived);
    }

    void nameOwnerArrived(GVariant* reply, const GError*)
    {
        gboolean owned = false;
        if (reply)
            g_variant_get(reply, "(b)", &owned);
        m_availability = owned ? Availability::Available : Availability::Unavailable;
    }

    void reportError(const GError& error)
    {
        bool cancelled = g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        bool denied = g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
        auto* client = m_client.get();
        if (cancelled || !client)
            return;
        client->locationServiceDidFail(denied ? LocationService::deniedCode : 0);
    }

    void clientCreated(GVariant* reply, const GError* error)
    {
        if (!reply) {
            reportError(*error);
            return;
        }
        const char* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        m_clientPath = path;
        startClient();
    }

    void startClient()
    {
        g_dbus_connection_call(m_bus.get(), geoClueName, m_clientPath.c_str(), "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.freedesktop.GeoClue2.Client", "DesktopId", g_variant_new_string(g_get_prgname() ? g_get_prgname() : "zapri")),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), nullptr, nullptr);
        // The subscription's weak pointer is freed when it is unsubscribed.
        m_signal = g_dbus_connection_signal_subscribe(
            m_bus.get(), geoClueName, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
            m_clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
                const char* newPath = nullptr;
                const char* oldPath = nullptr;
                g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
                if (auto* self = static_cast<WeakPtr<GeoClueProvider>*>(data)->get())
                    self->readLocation(newPath); }, callbackData(WeakPtr { *this }), destroyCallbackData<WeakPtr<GeoClueProvider>>);
        call(geoClueName, m_clientPath.c_str(), "org.freedesktop.GeoClue2.Client", "Start", nullptr, nullptr, m_cancellable.get(), &GeoClueProvider::clientStarted, -1);
    }

    void clientStarted(GVariant* reply, const GError* error)
    {
        if (!reply)
            reportError(*error);
    }

    // All of the location object's properties in one call; the fix goes to
    // the client when the reply comes, if the client is still there and the
    // updates have not been stopped meanwhile (stopping cancels the call).
    void readLocation(const char* path)
    {
        if (!m_client)
            return;
        call(geoClueName, path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", "org.freedesktop.GeoClue2.Location"), G_VARIANT_TYPE("(a{sv})"),
            m_cancellable.get(), &GeoClueProvider::locationArrived);
    }

    void locationArrived(GVariant* reply, const GError*)
    {
        auto* client = m_client.get();
        if (!reply || !client)
            return;
        GUniquePtr<GVariant> properties { g_variant_get_child_value(reply, 0) };
        auto number = [&](const char* name) {
            double value = 0;
            g_variant_lookup(properties.get(), name, "d", &value);
            return value;
        };
        // The time GeoClue took the fix, as seconds and microseconds; a
        // service that leaves it out (or at zero) gets the time of reading.
        guint64 seconds = 0;
        guint64 microseconds = 0;
        g_variant_lookup(properties.get(), "Timestamp", "(tt)", &seconds, &microseconds);
        double timestamp = seconds || microseconds ? static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6 : Clock::current().now();
        client->locationServiceDidUpdate({ number("Latitude"), number("Longitude"), number("Accuracy"), timestamp });
    }

    std::optional<std::string> m_busAddress;
    Availability m_availability { Availability::Unknown };
    GRefPtr<GCancellable> m_checkCancellable;
    bool m_started { false };
    GRefPtr<GDBusConnection> m_bus;
    GRefPtr<GCancellable> m_cancellable;
    std::string m_clientPath;
    guint m_signal { 0 };
    WeakPtr<LocationServiceClient> m_client;
};

} // namespace

std::unique_ptr<LocationProvider> makeFixedLocationProvider()
{
    return std::make_unique<FixedLocationProvider>();
}

std::unique_ptr<LocationProvider> makeGeoClueProvider(std::optional<std::string> busAddress)
{
    return std::make_unique<GeoClueProvider>(std::move(busAddress));
}

LocationService& LocationService::shared()
{
    static LocationService* const service = new LocationService;
    return *service;
}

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
    if (m_updating || !client || !provider()->isAvailable())
        return;
    m_updating = true;
    provider()->start(*client);
}

void LocationService::stopUpdatingLocation()
{
    if (!m_updating)
        return;
    m_updating = false;
    provider()->stop();
}

void LocationService::setProviderForTesting(std::unique_ptr<LocationProvider> provider)
{
    stopUpdatingLocation();
    m_provider = std::move(provider);
}

} // namespace platform
