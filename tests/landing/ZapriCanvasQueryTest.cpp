// The canvas panel's reading of the queries of its "zapri" commands, and
// the parts of the page that need no web engine.
#include "landing/ZapriCanvasController.h"
#include "landing/ZapriCanvasWebView.h"
#include "platform/net/URL.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include "tests/support/ModalHostDelegate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zapri;

namespace {

using Parameters = std::map<std::string, std::string>;

// name becomes the suffix of the test's name, so each one must be a distinct identifier.
struct QueryCase {
    const char* name;
    std::string query;
    Parameters parameters;
};

class CanvasQueryTest : public ::testing::TestWithParam<QueryCase> { };

TEST_P(CanvasQueryTest, Parses)
{
    // The parsed map must equal the expected one exactly, with no extra keys.
    EXPECT_EQ(ZapriCanvasWebView::dictionaryWithQueryString(GetParam().query), GetParam().parameters) << GetParam().query;
}

// In order: an empty query gives nothing; escapes in values are decoded; a later key wins; pieces
// with no '=' or an empty key are skipped; only the first '=' splits; keys are decoded too, and
// '+' stays '+'; a bad or cut-off escape, such as "%zz", "%4" or a trailing '%', drops its whole
// piece while "%41" gives "A"; any byte beyond ASCII, escaped or raw, drops its piece; and "%00"
// gives a NUL.
INSTANTIATE_TEST_SUITE_P(Queries, CanvasQueryTest,
    ::testing::Values(QueryCase { "Empty", "", {} }, QueryCase { "OnePair", "url=http%3A%2F%2Fexample.com%2Fa%3Fb%3D1", { { "url", "http://example.com/a?b=1" } } },
        QueryCase { "LaterKeyReplacesEarlier", "a=1&b=2&a=3", { { "a", "3" }, { "b", "2" } } },
        QueryCase { "PiecesWithoutKeyOrEqualsAndEmptyPiecesAreSkipped", "=x&flag&&k=", { { "k", "" } } },
        QueryCase { "FurtherEqualsBelongToTheValue", "u=x=y&v=x%3Dy", { { "u", "x=y" }, { "v", "x=y" } } },
        QueryCase { "EscapedKey", "a%20b=c+d", { { "a b", "c+d" } } },
        QueryCase { "OnlyAmpersands", "&&&", {} },
        QueryCase { "InvalidEscapeSkipsItsPiece", "a=%zz&b=%4&c=1%&d=%2&e=%41", { { "e", "A" } } },
        QueryCase { "EscapeBeyondASCIISkipsItsPiece", "a=caf%C3%A9&b=ok&%FF=x", { { "b", "ok" } } },
        QueryCase { "RawByteBeyondASCIISkipsItsPiece", "a=caf\xc3\xa9&b=ok", { { "b", "ok" } } },
        QueryCase { "EscapedNulIsASCII", "a=%00", { { "a", std::string(1, '\0') } } }),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(CanvasWebView, CanvasLinkGetsItsSuffixAfterAnyFragment)
{
    // 320 by 295 is the same panel size the web tests check.
    auto canvas = ZapriCanvasWebView::create({ 0, 0, 320, 295 });
    canvas->setCanvasUrl(*platform::URL::create("http://127.0.0.1:8080/canvas/Bakery.html"));
    ASSERT_TRUE(canvas->canvasUrl());
    // "#sdk" is appended to the link as given.
    EXPECT_EQ(canvas->canvasUrl()->string(), "http://127.0.0.1:8080/canvas/Bakery.html#sdk");
    canvas->setCanvasUrl(*platform::URL::create("http://127.0.0.1:8080/canvas/Bakery.html#menu"));
    ASSERT_TRUE(canvas->canvasUrl());
    // An existing fragment is kept and "#sdk" follows it, giving "#menu#sdk".
    EXPECT_EQ(canvas->canvasUrl()->string(), "http://127.0.0.1:8080/canvas/Bakery.html#menu#sdk");
    // The link is set but nothing has loaded yet.
    EXPECT_TRUE(canvas->initialLoad());
}

TEST(CanvasController, TurnsToPortraitOnly)
{
    auto controller = ZapriCanvasController::create();
    // Portrait is the one orientation it turns to.
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
}

TEST(CanvasController, PageThatCannotLoadComesUpThenGoes)
{
    // Without a web engine the canvas page fails at once, before the page
    // is up: it closes once it is, and the host hears both announcements.
    ASSERT_FALSE(platform::hasWebViewEngine());
    platform::ManualClock clock;
    platform::Clock::setCurrent(&clock);
    auto window = platform::Window::create({ 0, 0, 320, 480 });
    auto adView = platform::View::create({ 0, 432, 320, 48 });
    window->addSubview(adView);
    window->makeKeyAndVisible();
    platform::HeadlessScreen screen(window);
    zapri::testing::ModalHostDelegate host;

    auto controller = ZapriCanvasController::create();
    controller->presentCanvasFromView(adView, *platform::URL::create("http://127.0.0.1:8080/canvas/Bakery.html"), "Fresh bread", &host);
    // Delivers the failed load before any time passes.
    platform::RunLoop::main().runPending(); // the failure of the load
    // The canvas comes up with the same backdrop-expanding transition as the browser.
    EXPECT_EQ(controller->transitionAnimation(), ZapriModalTransitionBackgroundExpand);
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.dismissed, 0);
    clock.advance(0.4); // the backdrop has grown
    // At 0.8 seconds the page has faded in; it starts fading out at once, and the host hears the
    // dismissal then.
    clock.advance(0.4); // the page has faded in, and starts fading out
    EXPECT_EQ(host.dismissed, 1);
    // The modal window is still there while the page fades out.
    EXPECT_TRUE(controller->modalWindow());
    clock.advance(0.4);
    clock.advance(0.4);
    // At 1.6 seconds the fade-out has ended and the modal window is gone.
    EXPECT_FALSE(controller->modalWindow());
    EXPECT_FALSE(ZapriCanvasController::onScreenModalViewController());
    // The application's window is key again.
    EXPECT_EQ(platform::Application::shared().keyWindow(), window.ptr());
    // Only the ad view is left in the window; the backdrop has been taken out of it.
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(host.dismissed, 1);
    platform::Clock::setCurrent(nullptr);
}

} // namespace
