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

    // What the panel calls to close the page. A page still on its way up
    // closes once it is up, with the usual fade-out and transition back: it
    // cannot leave before, since it would be taken for a page that a newer
    // one replaced and the host would never hear that the screen is back.
    void closeCanvas();

    void loadViewWithBounds(platform::Rect) override;
    void landingPageDidAppear() override;
    // The panel is laid out for portrait only.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override;

private:
    ZapriCanvasController();

    enum class State {
        ComingUp,
        Up,
        Closing,
    };

    platform::RefPtr<ZapriCanvasWebView> m_canvas;
    State m_state { State::ComingUp };
    bool m_closesWhenUp { false };
};

} // namespace zapri
