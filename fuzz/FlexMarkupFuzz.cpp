// libFuzzer entry for flex ad markup.
//
// An input that decodes (with the client's JSON codec) to a dictionary is
// built into a flex ad exactly as an ad reply's markup is, in a window on
// the headless screen: the ad is drawn (its first draw starts its
// animations), tapped, and drawn again at a few later times on a manual
// clock. Nothing may crash, trip a sanitizer, recurse without bound or
// hang, and every frame must come out as a picture (a view that cannot be
// drawn must not spoil the others); a markup error or a malformed entry is
// a normal outcome.
//
// No input reaches the network: every asset entry of "$" loses its "u", so
// the ad loads at once without its images (image views that name an asset
// are then left out, as when the asset is missing). A "$" that is not a
// dictionary stays as it is, to reach the markup error.
//
// Run from the repository root, with a scratch directory first so that new
// inputs do not land among the checked-in seeds:
//   build-fuzz/fuzz/flex_fuzz -max_len=8192 -dict=fuzz/flex.dict /tmp/flex-fuzz-work fuzz/flex-corpus

#include "adcore/ZapriFlexAdSeam.h"
#include "adviews/ZapriFlexAdContainerView.h"
#include "flex/ZapriFlexAd.h"
#include "platform/base/Data.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Number.h"
#include "platform/graphics/Image.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Window.h"
#include "json/CJSONDeserializer.h"

#include <cairo.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

using platform::Dictionary;
using platform::MutableDictionary;
using platform::Ref;
using platform::RefPtr;

class Owner final : public zapri::ZapriFlexAdDelegate {
public:
    bool loaded { false };
    bool failed { false };
    void flexAdDidLoad(zapri::ZapriFlexAdBase&) override { loaded = true; }
    void flexAdDidFailLoadWithError(zapri::ZapriFlexAdBase&, platform::Error&) override { failed = true; }
};

// The markup with every asset's "u" replaced by a number, which the flex
// ad skips without starting a download.
Ref<Dictionary> withoutDownloads(Dictionary& markup)
{
    auto* assets = markup.objectForKey<Dictionary>("$");
    if (!assets)
        return markup;
    auto offline = MutableDictionary::create();
    for (auto& asset : *assets) {
        auto* entry = platform::dynamicDowncast<Dictionary>(asset.value);
        if (!entry || !entry->objectForKey("u")) {
            offline->setObject(*asset.value, *asset.key);
            continue;
        }
        auto copy = MutableDictionary::create();
        for (auto& member : *entry)
            copy->setObject(member.key->utf8() == "u" ? Ref<platform::Value>(platform::Number::create(0)) : Ref<platform::Value>(*member.value), *member.key);
        offline->setObject(copy, *asset.key);
    }
    auto result = MutableDictionary::create();
    for (auto& member : markup)
        result->setObject(member.key->utf8() == "$" ? Ref<platform::Value>(offline) : Ref<platform::Value>(*member.value), *member.key);
    return result;
}

struct Stage {
    platform::ManualClock clock;
    Ref<platform::Window> window { platform::Window::create({ 0, 0, 320, 48 }) };
    platform::HeadlessScreen screen { window };

    Stage() { platform::Clock::setCurrent(&clock); }
};

void draw(platform::HeadlessScreen& screen)
{
    auto frame = screen.snapshot();
    if (cairo_surface_status(frame->surface()) != CAIRO_STATUS_SUCCESS || !cairo_image_surface_get_data(frame->surface())) {
        std::fprintf(stderr, "flex_fuzz: a frame did not come out as a picture\n");
        __builtin_trap();
    }
}

Stage& stage()
{
    static Stage* const shared = new Stage; // lives as long as the process
    return *shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    auto& setup = stage();
    RefPtr<Dictionary> markup = zapri::json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(bytes, size));
    if (!markup)
        return 0;

    Owner owner;
    auto flexAd = zapri::ZapriFlexAd::initWithDictionary(withoutDownloads(*markup), owner, nullptr, { 0, 0, 320, 48 });
    if (owner.loaded) {
        auto& container = flexAd->containerView();
        setup.window->addSubview(container);
        draw(setup.screen);
        setup.clock.advance(0.3);
        setup.screen.tap({ 160, 24 });
        setup.clock.advance(1.7);
        draw(setup.screen);
        setup.clock.advance(30);
        draw(setup.screen);
        container.removeFromSuperview();
    }
    // What the flex ad left on the run loop (its keep-alive, timers that
    // came due) runs before the next input.
    platform::RunLoop::main().runPending();
    return 0;
}
