// What the host application tells the ad client, through the delegate it
// gives its banner. Only publisherId is required. An optional message that
// the host does not implement answers std::nullopt; the client then uses
// its documented default, exactly as if the message were absent.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Color.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriView;

struct ZapriLocation {
    double latitude;
    double longitude;
};

class ZapriDelegate : public virtual platform::CanMakeWeakPtr {
public:
    virtual ~ZapriDelegate() = default;

    // Sent as the request parameter "s". No answer makes the request
    // parameters impossible to build (the request then has an empty query).
    virtual std::optional<std::string> publisherId() = 0;

    virtual std::optional<bool> useTestAd() { return std::nullopt; }
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }
    virtual std::optional<std::string> searchString() { return std::nullopt; }
    virtual std::optional<std::string> keywords() { return std::nullopt; }

    virtual std::optional<bool> mayAskForLocation() { return std::nullopt; }
    // Outer nullopt: not implemented (the cached location is used); an
    // implemented answer of nullopt: no location at all.
    virtual std::optional<std::optional<ZapriLocation>> location() { return std::nullopt; }

    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    virtual std::optional<platform::Ref<platform::Date>> dateOfBirth() { return std::nullopt; }

    virtual std::optional<bool> useGraySpinner() { return std::nullopt; }

    virtual std::optional<platform::Color> primaryTextColor() { return std::nullopt; }
    virtual std::optional<platform::Color> secondaryTextColor() { return std::nullopt; }
    virtual std::optional<platform::Color> adBackgroundColor() { return std::nullopt; }
    virtual std::optional<int> embeddedWebViewBarStyle() { return std::nullopt; }
    virtual std::optional<platform::Color> embeddedWebViewTintColor() { return std::nullopt; }
    virtual void willPresentFullScreenModal() { }
    virtual void didDismissFullScreenModal() { }

    // Removed from the protocol: a host that still implements it answers
    // true here and gets a note in the log; the colour is never asked for.
    virtual bool respondsToAdTextColor() { return false; }

    // Not part of the declared protocol, but probed: the full URL of the ad
    // request endpoint, without query.
    virtual std::optional<std::string> adserverEndpoint() { return std::nullopt; }

    virtual void didReceiveAd(ZapriView&) { }
    virtual void didFailToReceiveAd(ZapriView&) { }
};

} // namespace zapri
