// How an ad reports to its owner (the banner's controller).
#pragma once

#include "platform/base/Dictionary.h"
#include "platform/base/WeakPtr.h"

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
};

} // namespace zapri
