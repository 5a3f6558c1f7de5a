// What a view that shows an ad asks of the controller that shows it: the
// banner's controller implements it.
#pragma once

#include "platform/base/Dictionary.h"
#include "platform/base/WeakPtr.h"

namespace zapri {

class ZapriSingleAdView;

class ZapriAdViewHost : public virtual platform::CanMakeWeakPtr {
public:
    virtual ~ZapriAdViewHost() = default;
    // The view was tapped: send the click report, then animate the view.
    virtual void click(ZapriSingleAdView&) = 0;
    virtual void clickWithData(ZapriSingleAdView&, platform::Dictionary* data) = 0;
};

} // namespace zapri
