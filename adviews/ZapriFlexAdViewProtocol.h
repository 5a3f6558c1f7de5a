// What every view of a flex ad's tree has: a tag (the key of its record in
// the click's interaction history), an animation that starts when the ad is
// first shown, and a record of what the user did with it.
#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Animation.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriFlexAdContainerView;

class ZapriFlexAdViewProtocol {
public:
    virtual ~ZapriFlexAdViewProtocol() = default;

    virtual void setAnimation(platform::RefPtr<platform::Animation>) = 0;
    virtual platform::Animation* animation() const = 0;
    virtual void setUiTag(std::optional<std::string>) = 0;
    virtual const std::optional<std::string>& uiTag() const = 0;
    // Null while there is nothing to report.
    virtual platform::RefPtr<platform::Value> userInteractionHistory() const = 0;
    // Called once, when the ad first draws.
    virtual void viewDidAppear() = 0;
    // Views that record touches take their time base from their container
    // (not owned); the others ignore it.
    virtual bool takesContainerView() const { return false; }
    virtual void setContainerView(ZapriFlexAdContainerView*) { }
};

} // namespace zapri
