// A host that counts what the landing pages tell it: a full-screen page
// coming up, and going.
#pragma once

#include "adcore/ZapriDelegate.h"

#include <optional>
#include <string>

namespace zapri::testing {

class ModalHostDelegate final : public ZapriDelegate {
public:
    std::optional<std::string> publisherId() override { return "a14b7d1fa0a2b3c"; }
    void willPresentFullScreenModal() override { ++presented; }
    void didDismissFullScreenModal() override { ++dismissed; }
    int presented { 0 };
    int dismissed { 0 };
};

} // namespace zapri::testing
