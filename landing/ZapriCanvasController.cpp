#include "landing/ZapriCanvasController.h"

#include "platform/net/URL.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"

#include <utility>

namespace zapri {

namespace {
constexpr double darkenDuration = 0.5;
} // namespace

ZapriCanvasController::ZapriCanvasController() = default;
ZapriCanvasController::~ZapriCanvasController() = default;

void ZapriCanvasController::presentCanvasFromView(platform::View& adView, const platform::URL& url, const std::string& title, ZapriDelegate* delegate)
{
    // Centred in the size of the application frame; its origin is not
    // added.
    platform::Rect applicationFrame = platform::Screen::applicationFrame();
    platform::Rect frame { (applicationFrame.width() - panelSize.width) * 0.5, (applicationFrame.height() - panelSize.height) * 0.5, panelSize.width,
        panelSize.height };

    m_canvas = ZapriCanvasWebView::create(frame);
    m_canvas->setController(this);
    // The page is always a canvas controller, so its own operation may be
    // called through the base class.
    m_canvas->setDismissSelector(&ZapriModalViewController::relinquishScreen);
    m_canvas->setCanvasUrl(url);
    m_canvas->setCanvasTitle(title);
    m_canvas->startLoadingCanvas();

    commandeerScreenFromAdView(adView, ZapriModalTransitionBackgroundExpand, delegate);
}

void ZapriCanvasController::loadViewWithBounds(platform::Rect)
{
    if (m_canvas)
        view().addSubview(*m_canvas);
}

void ZapriCanvasController::landingPageDidAppear()
{
    // A page that came up over another has no backdrop of its own.
    platform::View* backdrop = background();
    if (!backdrop || !backdrop->backgroundColor())
        return;
    platform::View::beginAnimations("DarkenBackground");
    platform::View::setAnimationDuration(darkenDuration);
    backdrop->setBackgroundColor(backdrop->backgroundColor()->colorWithAlphaComponent(1.0));
    platform::View::commitAnimations();
}

bool ZapriCanvasController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::Portrait;
}

} // namespace zapri
