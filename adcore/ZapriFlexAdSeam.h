// The seam through which the ad core makes flex ads. The flex layer sits
// above the ad core, so the ad core cannot name its classes: the flex layer
// registers a maker at start-up (registerFlexAdMaker), and an ad whose reply
// carries "markup" asks the maker for its flex ad. Without a registered
// maker such an ad fails to load.
#pragma once

#include "adcore/ZapriDelegate.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Error.h"
#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

#include <functional>

namespace zapri {

// What the flex layer's ad is to the ad core: an object it holds while the
// ad lives. The banner reaches the flex ad's views through the flex layer.
class ZapriFlexAdBase : public platform::Object {
public:
    ~ZapriFlexAdBase() override = default;
};

// How a flex ad reports to its ad. Either message may come before the
// maker has returned; the flex ad is passed with it.
class ZapriFlexAdDelegate : public virtual platform::CanMakeWeakPtr {
public:
    virtual ~ZapriFlexAdDelegate() = default;
    virtual void flexAdDidLoad(ZapriFlexAdBase&) = 0;
    virtual void flexAdDidFailLoadWithError(ZapriFlexAdBase&, platform::Error&) = 0;
};

// Makes the flex ad of a markup dictionary, reporting to the delegate, for
// the host's delegate (may be null), laid out in the frame.
using ZapriFlexAdMaker = std::function<platform::Ref<ZapriFlexAdBase>(const platform::Dictionary& markup, ZapriFlexAdDelegate&, ZapriDelegate* host, platform::Rect frame)>;

// Replaces the maker (null removes it).
void registerFlexAdMaker(ZapriFlexAdMaker);
const ZapriFlexAdMaker& flexAdMaker();

} // namespace zapri
