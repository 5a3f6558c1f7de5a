// How an ad reports to its owner (the banner's controller).
#pragma once

#include "platform/base/Dictionary.h"
#include "platform/base/WeakPtr.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriAd;

struct ZapriSize {
    double width;
    double height;
};

class ZapriAdDelegate : public virtual platform::CanMakeWeakPtr {
public:
    virtual ~ZapriAdDelegate() = default;
    virtual ZapriSize adSize() = 0;
    virtual void adDidLoad(ZapriAd&) = 0;
    virtual void adDidFailToLoad(ZapriAd&) = 0;
    // The reply is null when it did not decode as a JSON object.
    virtual void clickDidSucceed(ZapriAd&, platform::Dictionary* response) = 0;
    virtual void clickDidFail(ZapriAd&) = 0;
    // A search ad was tapped: open its search page, with the placeholder
    // and the help page's link (absent: no help page). Optional.
    virtual void displaySearchWithAd(ZapriAd&, const std::string& /* placeholderText */, const std::optional<std::string>& /* webpageURL */) { }
};

} // namespace zapri
