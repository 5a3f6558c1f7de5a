// The search page's help page on the real web engine.
#include "landing/ZapriSearchViewController.h"

#include "adcore/ZapriAd.h"
#include "tests/landing/LandingWebFixture.h"

namespace zapri::testing {
namespace {

using platform::Rect;

class SearchWebTest : public LandingWebFixture { };

TEST_F(SearchWebTest, TheHelpPageShowsUntilTheUserTypes)
{
    auto ad = ZapriAd::initWithAdFormat(0);
    auto page = ZapriSearchViewController::create();
    page->setSearchBarHeight(48);
    page->setPlaceholderText("Search the web");
    page->setWebpageURL(server.baseURL() + "/landing/search.html");
    page->presentFromView(*adView, ad, &host);
    ASSERT_TRUE(waitFor([&] { return ZapriModalViewController::onScreenModalViewController() == page.ptr(); }));
    EXPECT_EQ(host.presented, 1);

    platform::WebView* help = page->webView();
    ASSERT_TRUE(help);
    ASSERT_TRUE(waitFor([&] { return help->title() == "Zapri landing page: search"; })) << help->title();
    EXPECT_EQ(evaluate(*help, "document.querySelector('b').textContent"), "search");
    double height = page->view().bounds().height();
    EXPECT_EQ(help->frame(), Rect(0, 48, page->view().bounds().width(), height - 48));
    // No on-screen keyboard here: the table keeps the whole height.
    EXPECT_EQ(page->suggestionTable()->frame().height(), height - 48);

    // Typing sends the help page behind the suggestions; clearing brings it
    // back.
    ASSERT_TRUE(screen->typeText("z"));
    EXPECT_EQ(&page->view().subviews().front().get(), help);
    screen->keyDown(platform::Key::Backspace);
    EXPECT_EQ(&page->view().subviews().back().get(), help);

    page->relinquishScreen();
    ASSERT_TRUE(waitFor([] { return !ZapriModalViewController::onScreenModalViewController(); }));
    EXPECT_EQ(host.dismissed, 1);
}

} // namespace
} // namespace zapri::testing
