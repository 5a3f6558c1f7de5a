/*
 * Runs the in-app browser: presentBrowserFromView makes the web view and starts its load,
 * loadViewWithBounds lays out the bars around it, and the web view's delegate calls rebuild both
 * bars as loads start, finish or fail. Bar buttons reach the page and the controller only through
 * weak pointers, so a tap after either is gone does nothing. The link policy keeps web links in
 * the browser and hands other schemes, map and video links, and resolved store links to the
 * system. landingPageDidDisappear releases the web view, after which the refresh methods no longer
 * touch it, and dismissModal keeps the web view alive for a while after Done.
 */
#include "landing/ZapriBrowserController.h"

#include "adcore/ZapriAd.h"
#include "adcore/ZapriDelegate.h"
#include "adcore/ZapriImageCache.h"
#include "adcore/ZapriLocalizer.h"
#include "landing/ZapriLinkHosts.h"
#include "platform/base/Log.h"
#include "platform/net/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/Toolbar.h"

namespace zapri {

using platform::BarButtonItem;
using platform::BarButtonSystemItem;
using platform::Rect;
using platform::Ref;
using platform::RefPtr;
using platform::WeakPtr;
using platform::WebView;

namespace {

// Height of both the top navigation bar and the bottom toolbar; the web view gets the space
// between them.
constexpr double barHeight = 44;
// Side of the square spinner that is centred in the top bar.
constexpr double spinnerSize = 20;

// Looks the English text up as a key in the shared localizer, so callers pass the English wording
// itself.
std::string localized(std::string_view english)
{
    return ZapriLocalizer::sharedLocalizer().localizedStringForKey(english);
}

platform::BarStyle barStyleFromNumber(int number)
{
    // The black styles (opaque and translucent) draw the same bar here.
    return number == 0 ? platform::BarStyle::Default : platform::BarStyle::Black;
}

} // namespace

ZapriBrowserController::ZapriBrowserController() = default;

// The cleaner is cancelled and the web view lets go of the controller, because both may outlive
// it: the lingering timer set up in dismissModal can still hold the web view.
ZapriBrowserController::~ZapriBrowserController()
{
    if (m_cleaner)
        m_cleaner->cancel();
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

const std::vector<std::string>& ZapriBrowserController::browserIcons()
{
    return ZapriAd::browserIcons();
}

// Any earlier web view is detached first, so that its late load callbacks do not refresh the bars
// of the new page.
void ZapriBrowserController::presentBrowserFromView(platform::View& adView, const platform::URL* url, ZapriDelegate* delegate)
{
    if (m_webView)
        m_webView->setDelegate(nullptr);
    m_webView = WebView::create();
    m_webView->setDelegate(this);
    m_webView->setScalesPageToFit(true);
    m_webView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    // Without a URL the web view is left empty.
    if (url) {
        platform::URLRequest request;
        request.url = url->string();
        m_webView->loadRequest(request);
    }
    commandeerScreenFromAdView(adView, ZapriModalTransitionBackgroundExpand, delegate);
}

void ZapriBrowserController::loadViewWithBounds(Rect bounds)
{
    double width = bounds.width();
    double height = bounds.height();
    // For bounds of 320 x 480, the page sits at y 44 with height 392 and the bottom toolbar at y
    // 436, so neither bar covers it. The web view may be null here after landingPageDidDisappear.
    if (m_webView)
        m_webView->setFrame({ 0, barHeight, width, height - 2 * barHeight });

    m_bottomToolbar = platform::Toolbar::create({ 0, height - barHeight, width, barHeight });
    m_bottomToolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
    m_topToolbar = platform::NavigationBar::create({ 0, 0, width, barHeight });
    m_topToolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);

    // The host's bar style and tint apply only when it gives them; style 0 gives the default bar
    // and any other number gives the black one.
    if (auto* host = delegate()) {
        if (auto style = host->embeddedWebViewBarStyle()) {
            m_bottomToolbar->setBarStyle(barStyleFromNumber(*style));
            m_topToolbar->setBarStyle(barStyleFromNumber(*style));
        }
        if (auto tint = host->embeddedWebViewTintColor()) {
            m_bottomToolbar->setTintColor(*tint);
            m_topToolbar->setTintColor(*tint);
        }
    }

    // The navigation item has to exist before refreshTopToolbar runs, because that method returns
    // early without it.
    m_topNavItem = platform::NavigationItem::create("");
    m_topToolbar->setItems({ *m_topNavItem });

    refreshBottomToolbar();
    refreshTopToolbar();

    view().addSubview(*m_bottomToolbar);
    view().addSubview(*m_topToolbar);
    if (m_webView)
        view().addSubview(*m_webView);
}

// The disabled image is fetched when the button is off. The action is wrapped so that it ignores
// the tapped item.
Ref<BarButtonItem> ZapriBrowserController::barButtonItemWithImageName(const std::string& imageName, const std::string& disabledImageName, bool isEnabled, std::function<void()> action)
{
    auto& cache = ZapriImageCache::sharedCache();
    auto item = BarButtonItem::createWithImage(cache.fetchImageNamed(isEnabled ? imageName : disabledImageName), platform::BarButtonItemStyle::Plain, [action = std::move(action)](BarButtonItem&) { action(); });
    item->setEnabled(isEnabled);
    return item;
}

void ZapriBrowserController::refreshBottomToolbar()
{
    // There is nothing to build before the view is loaded or after the web view is let go.
    if (!m_bottomToolbar || !m_webView)
        return;
    // The buttons hold the page weakly: once the web view is released a tap does nothing, and the
    // toolbar does not keep the page alive.
    WeakPtr<WebView> page { m_webView.get() };
    auto back = barButtonItemWithImageName("back", "back_disable", m_webView->canGoBack(), [page] {
        if (auto* webView = page.get())
            webView->goBack();
    });
    auto forward = barButtonItemWithImageName("forward", "forward_disable", m_webView->canGoForward(), [page] {
        if (auto* webView = page.get())
            webView->goForward();
    });
    // The toolbar is rebuilt on each call, so stop shows while a load runs and reload shows after
    // it ends, and back and forward follow the history.
    auto reloadOrStop = m_webView->isLoading()
        ? BarButtonItem::createWithSystemItem(BarButtonSystemItem::Stop, [page](BarButtonItem&) {
              if (auto* webView = page.get())
                  webView->stopLoading();
          })
        : BarButtonItem::createWithSystemItem(BarButtonSystemItem::Refresh, [page](BarButtonItem&) {
              if (auto* webView = page.get())
                  webView->reload();
          });
    WeakPtr<ZapriBrowserController> browser { this };
    auto action = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Action, [browser](BarButtonItem&) {
        if (auto* controller = browser.get())
            controller->systemAction();
    });
    // One flexible space item is reused between each pair of buttons to spread them evenly.
    auto space = BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace);
    m_bottomToolbar->setItems({ back, space, forward, space, reloadOrStop, space, action });
}

void ZapriBrowserController::refreshTopToolbar()
{
    if (!m_topNavItem || !m_topToolbar)
        return;
    WeakPtr<ZapriBrowserController> browser { this };
    // The Done button is rebuilt with each refresh. It holds the controller weakly, so a tap after
    // the controller is gone does nothing.
    m_topNavItem->setLeftBarButtonItem(BarButtonItem::createWithSystemItem(BarButtonSystemItem::Done, [browser](BarButtonItem&) {
        if (auto* controller = browser.get())
            controller->dismissModal();
    }));
    std::string title;
    if (m_webView && m_webView->isLoading()) {
        // The spinner is made once per load; for a 320 x 44 bar it sits at x 150, y 12. The title
        // stays empty while the page loads.
        if (!m_spinner) {
            m_spinner = platform::ActivityIndicatorView::create(platform::ActivityIndicatorView::Style::White);
            m_spinner->startAnimating();
            Rect bar = m_topToolbar->frame();
            m_spinner->setFrame({ (bar.width() - spinnerSize) * 0.5, (bar.height() - spinnerSize) * 0.5, spinnerSize, spinnerSize });
            m_topToolbar->addSubview(*m_spinner);
        }
    } else {
        if (m_webView) {
            // The title the engine last heard of now, and the document's
            // own when the page answers (the engine may hear of it late).
            title = m_webView->title();
            RefPtr<platform::NavigationItem> item = m_topNavItem;
            // The script's answer arrives later and is dropped in five cases: the controller is
            // gone, a new loadViewWithBounds replaced the navigation item, the web view was let
            // go, it is loading again, or the title is empty. Otherwise the answer replaces the
            // title set below.
            m_webView->stringByEvaluatingJavaScriptFromString("document.title", [browser, item](std::string documentTitle) {
                auto* controller = browser.get();
                if (!controller || controller->m_topNavItem != item || !controller->m_webView || controller->m_webView->isLoading() || documentTitle.empty())
                    return;
                item->setTitle(std::move(documentTitle));
            });
        }
        if (m_spinner) {
            m_spinner->removeFromSuperview();
            m_spinner = nullptr;
        }
    }
    m_topNavItem->setTitle(title);
}

void ZapriBrowserController::systemAction()
{
    // The sheet is shown from the bottom toolbar, so no sheet appears before the view is loaded.
    if (!m_bottomToolbar)
        return;
    auto sheet = platform::ActionSheet::create("", localized("Cancel"), std::nullopt, { localized("Launch Safari"), localized("Email link") });
    sheet->setDelegate(this);
    sheet->showFromToolbar(*m_bottomToolbar);
}

void ZapriBrowserController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index)
{
    // Indices 0 and 1 follow the order of the two other buttons given to the sheet; any other
    // index does nothing.
    if (index == 0)
        launchSafari();
    else if (index == 1)
        mail();
}

void ZapriBrowserController::launchSafari()
{
    // Hands the address of the web view's current request to the system to open.
    if (m_webView)
        platform::Application::shared().openURL(m_webView->request().url);
}

// With the title "Q&A" the subject becomes "Q%26A", so the body field still starts after the one
// unescaped "&".
std::string ZapriBrowserController::mailLinkWithTitle(const std::string& title, const std::string& url)
{
    // Each part is escaped as a query value: a title or link holding '&',
    // '=' or '+' must not cut the mail link into other fields.
    return "mailto:?subject=" + platform::addingPercentEscapesForQueryComponent(title) + "&body=" + platform::addingPercentEscapesForQueryComponent(url);
}

void ZapriBrowserController::mail()
{
    if (!m_webView)
        return;
    // Uses the engine's title, which can be empty, and the address of the current request.
    platform::Application::shared().openURL(mailLinkWithTitle(m_webView->title(), m_webView->request().url));
}

void ZapriBrowserController::landingPageDidDisappear()
{
    // The page's engine costs a process of its own: the browser lets its
    // web view go once it is off the screen (Done holds it a while longer).
    if (m_webView) {
        // The web view is detached before removal so that no further load callback refreshes the
        // bars. Afterwards both refresh methods find no web view, and the top bar shows no title.
        m_webView->setDelegate(nullptr);
        m_webView->removeFromSuperview();
    }
    m_webView = nullptr;
}

void ZapriBrowserController::dismissModal()
{
    // The timer's block only captures a reference to the web view. That keeps the page alive for
    // webViewLingerInterval and releases it when the timer is done.
    if (m_webView) {
        // The page stays alive a little after the browser goes, so that a
        // load or a script that is under way ends quietly.
        platform::Timer::scheduledTimer(webViewLingerInterval, platform::Repeats::No, [held = Ref<WebView>(*m_webView)](platform::Timer&) {});
    }
    relinquishScreen();
}

// MARK: Link policy

bool ZapriBrowserController::webViewShouldStartLoadWithRequest(WebView&, const platform::URLRequest& request, platform::WebViewNavigationType)
{
    // A request whose address does not parse is let through unchanged.
    auto url = platform::URL::create(request.url);
    if (!url)
        return true;
    const std::string& scheme = url->scheme();
    if (scheme == "file")
        return false;
    // about: pages, such as a blank page, stay in the browser.
    if (scheme == "about")
        return true;
    if (scheme != "http" && scheme != "https") {
        // The system takes it; the page stays where it is (loading it here
        // could only fail as a page that is not supported).
        platform::Application::shared().openURL(url->string());
        return false;
    }
    // Map and video links go to the system and still load here. They are checked before store
    // links, so a link that matches both is not cleaned.
    if (ZapriLinkHosts::isMapURL(*url) || ZapriLinkHosts::isVideoURL(*url)) {
        platform::Application::shared().openURL(url->string());
        return true;
    }
    if (ZapriITunesURLCleaner::isITunesURL(*url)) {
        // A second store link while one resolves: the browser follows the
        // newer one; the older one still reports, to nobody.
        m_cleaner = ZapriITunesURLCleaner::create(*url, this);
        // The page still loads the store link while the cleaner resolves it.
        return true;
    }
    return true;
}

void ZapriBrowserController::cleanerDidGenerateURL(ZapriITunesURLCleaner& cleaner, const platform::URL& url)
{
    platform::Application::shared().openURL(url.string());
    // Only the cleaner being held is dropped. If an older cleaner reports after a newer link was
    // followed, the newer one stays in place.
    if (m_cleaner == &cleaner)
        m_cleaner = nullptr;
}

// MARK: Loading

void ZapriBrowserController::webViewDidStartLoad(WebView&)
{
    // Both bars follow the load: the spinner and title on top, and stop or reload, back and
    // forward below.
    refreshTopToolbar();
    refreshBottomToolbar();
}

void ZapriBrowserController::webViewDidFinishLoad(WebView&)
{
    // When loading ends, the title is read again and reload replaces stop.
    refreshTopToolbar();
    refreshBottomToolbar();
}

// Code -999 gives empty text, so no alert is shown. Code -3002 matches no case and falls in the
// range -3005 to -3000, giving "That file can't be displayed.". Code -1206 falls in neither range
// and gets the general text.
std::string ZapriBrowserController::errorMessageForCode(int code)
{
    switch (code) {
    case -999:
        return {};
    case -1000:
    case -1002:
        return "That page is not supported.";
    case -1001:
    case -1004:
    case -1005:
    case -1008:
    case -1009:
    case -2000:
        return "Couldn't connect to that page.";
    case -1100:
    case -1101:
        return "That file can't be displayed.";
    case -1103:
        return "That page is too large to load.";
    default:
        break;
    }
    if (code >= -3005 && code <= -3000)
        return "That file can't be displayed.";
    if (code >= -1204 && code <= -1200)
        return "That page is not secure.";
    return "That page could not be loaded.";
}

void ZapriBrowserController::webViewDidFailLoadWithError(WebView&, const platform::Error& error)
{
    // The bars are refreshed first, so the spinner and stop button go away even when no alert
    // follows.
    refreshTopToolbar();
    refreshBottomToolbar();
    std::string message = errorMessageForCode(error.code());
    if (message.empty())
        return;
    // The English message doubles as the localizer key, as the title and button text do.
    platform::AlertView::create(localized("Whoops"), localized(message), localized("Ok"))->show();
}

} // namespace zapri
