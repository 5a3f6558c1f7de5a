// The canvas landing page: a 320 x 295 panel in the middle of the screen,
// over the backdrop that grows out of the ad, which darkens to opaque once
// the page is up. The panel's page talks to the client through its script
// bridge (ZapriCanvasWebView).
#pragma once

#include "landing/ZapriCanvasWebView.h"
#include "landing/ZapriModalViewController.h"

#include <string>

namespace platform {
class URL;
} // namespace platform

namespace zapri {

class ZapriCanvasController final : public ZapriModalViewController {
public:
    static platform::Ref<ZapriCanvasController> create() { return platform::adoptRef(*new ZapriCanvasController); }
    ~ZapriCanvasController() override;

    static constexpr platform::Size panelSize { 320, 295 };

    ZapriCanvasWebView* canvas() const { return m_canvas.get(); }

    // Starts loading the canvas page for the link and the title, and brings
    // the page up from the ad view with the backdrop.
    void presentCanvasFromView(platform::View& adView, const platform::URL&, const std::string& title, ZapriDelegate*);

    void loadViewWithBounds(platform::Rect) override;
    void landingPageDidAppear() override;
    // The panel is laid out for portrait only.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override;

private:
    ZapriCanvasController();

    platform::RefPtr<ZapriCanvasWebView> m_canvas;
};

} // namespace zapri
