// The device's location, from one of two providers: GeoClue 2 when its
// service answers on the system bus, or a fixed position from the user
// default "FixedLocation" ("latitude,longitude" or
// "latitude,longitude,accuracy-in-metres"), which machines without a
// location service and tests use. With neither, location services are off.
//
// Fixes and failures arrive on the main run loop. The client is referred to
// weakly: once it is gone, nothing is delivered.
#pragma once

#include "platform/base/WeakPtr.h"

#include <memory>

namespace platform {

struct LocationFix {
    double latitude;
    double longitude;
    double horizontalAccuracy; // metres
    double timestamp; // seconds since 1970
};

class LocationServiceClient : public virtual CanMakeWeakPtr {
public:
    virtual ~LocationServiceClient() = default;
    virtual void locationServiceDidUpdate(const LocationFix&) = 0;
    // deniedCode when the user refused access; other codes are transient.
    virtual void locationServiceDidFail(int code) = 0;
};

class LocationProvider : public virtual CanMakeWeakPtr {
public:
    virtual ~LocationProvider() = default;
    virtual bool isAvailable() = 0;
    // Delivers to the client while it lives, until stop().
    virtual void start(LocationServiceClient&) = 0;
    virtual void stop() = 0;
};

class LocationService {
public:
    static constexpr int deniedCode = 1;

    static LocationService& shared();

    bool locationServicesEnabled();
    void setClient(LocationServiceClient* client) { m_client = client; }
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return m_updating; }

    // Replaces the provider choice (tests install their own provider).
    void setProviderForTesting(std::unique_ptr<LocationProvider>);

private:
    LocationService() = default;
    LocationProvider* provider();

    std::unique_ptr<LocationProvider> m_provider;
    WeakPtr<LocationServiceClient> m_client;
    bool m_updating { false };
};

// The providers, for the service's own choice.
std::unique_ptr<LocationProvider> makeFixedLocationProvider();
std::unique_ptr<LocationProvider> makeGeoClueProvider();

} // namespace platform
