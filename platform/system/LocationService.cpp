#include "platform/system/LocationService.h"

#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"

#include <cstdio>
#include <gio/gio.h>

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
        // Delivered from the run loop, like a real service's first fix.
        callOnMainThread([this, client = &client, position = *position] {
            if (m_running)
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

// GeoClue 2 over D-Bus. Its presence is checked once: a system bus whose
// daemon can start or already runs "org.freedesktop.GeoClue2".
class GeoClueProvider final : public LocationProvider {
public:
    ~GeoClueProvider() override { stop(); }

    bool isAvailable() override
    {
        if (m_checked)
            return m_available;
        m_checked = true;
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (!bus) {
            g_clear_error(&error);
            return false;
        }
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (reply) {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const char* name = nullptr;
            while (g_variant_iter_loop(names, "&s", &name)) {
                if (!g_strcmp0(name, "org.freedesktop.GeoClue2"))
                    m_available = true;
            }
            g_variant_iter_free(names);
            g_variant_unref(reply);
        }
        g_clear_error(&error);
        m_bus = bus;
        return m_available;
    }

    void start(LocationServiceClient& client) override
    {
        if (!m_bus || m_client)
            return;
        m_client = &client;
        m_cancellable = g_cancellable_new();
        // Manager.GetClient, then set the desktop id and start; updates come
        // as LocationUpdated signals on the client object.
        g_dbus_connection_call(
            m_bus, "org.freedesktop.GeoClue2", "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager",
            "GetClient", nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<GeoClueProvider*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply) {
                self->reportError(error);
                return;
            }
            const char* path = nullptr;
            g_variant_get(reply, "(&o)", &path);
            self->m_clientPath = path;
            g_variant_unref(reply);
            self->startClient(); }, this);
    }

    void stop() override
    {
        if (m_cancellable) {
            g_cancellable_cancel(m_cancellable);
            g_clear_object(&m_cancellable);
        }
        if (m_signal)
            g_dbus_connection_signal_unsubscribe(m_bus, m_signal);
        m_signal = 0;
        if (m_bus && !m_clientPath.empty())
            g_dbus_connection_call(m_bus, "org.freedesktop.GeoClue2", m_clientPath.c_str(), "org.freedesktop.GeoClue2.Client", "Stop", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        m_clientPath.clear();
        m_client = nullptr;
    }

private:
    void reportError(GError* error)
    {
        bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
        g_error_free(error);
        if (cancelled || !m_client)
            return;
        m_client->locationServiceDidFail(denied ? LocationService::deniedCode : 0);
    }

    void startClient()
    {
        g_dbus_connection_call(m_bus, "org.freedesktop.GeoClue2", m_clientPath.c_str(), "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.freedesktop.GeoClue2.Client", "DesktopId", g_variant_new_string(g_get_prgname() ? g_get_prgname() : "zapri")),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable, nullptr, nullptr);
        m_signal = g_dbus_connection_signal_subscribe(
            m_bus, "org.freedesktop.GeoClue2", "org.freedesktop.GeoClue2.Client", "LocationUpdated",
            m_clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
                const char* newPath = nullptr;
                const char* oldPath = nullptr;
                g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
                static_cast<GeoClueProvider*>(data)->readLocation(newPath); }, this, nullptr);
        g_dbus_connection_call(
            m_bus, "org.freedesktop.GeoClue2", m_clientPath.c_str(), "org.freedesktop.GeoClue2.Client", "Start", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply)
                g_variant_unref(reply);
            else
                static_cast<GeoClueProvider*>(data)->reportError(error); }, this);
    }

    void readLocation(const char* path)
    {
        if (!m_client)
            return;
        auto property = [&](const char* name) {
            GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.GeoClue2", path, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.freedesktop.GeoClue2.Location", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            double value = 0;
            if (reply) {
                GVariant* inner = nullptr;
                g_variant_get(reply, "(v)", &inner);
                if (g_variant_is_of_type(inner, G_VARIANT_TYPE_DOUBLE))
                    value = g_variant_get_double(inner);
                g_variant_unref(inner);
                g_variant_unref(reply);
            }
            return value;
        };
        m_client->locationServiceDidUpdate({ property("Latitude"), property("Longitude"), property("Accuracy"), Clock::current().now() });
    }

    bool m_checked { false };
    bool m_available { false };
    GDBusConnection* m_bus { nullptr };
    GCancellable* m_cancellable { nullptr };
    std::string m_clientPath;
    guint m_signal { 0 };
    LocationServiceClient* m_client { nullptr };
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
    if (m_updating || !m_client || !provider()->isAvailable())
        return;
    m_updating = true;
    provider()->start(*m_client);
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
