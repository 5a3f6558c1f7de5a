// The pages that clicks lead to: the landing site with the links that try
// the in-app browser's policy, and the canvas page with its script contract.
#include "tests/support/ServerTestSupport.h"

#include "server/Content.h"

using namespace zapri::server;
using namespace zapri::server::testing;

namespace {

// pageOfClick returns a default HTTPResult when the click reply does not decode as an object. The
// test then fails on its status check.
class LandingSite : public ServerTest {
protected:
    // The page at the click reply's "redirect_url" of the ad.
    HTTPResult pageOfClick(const std::string& ad)
    {
        auto click = decodeObject(client.get(url("/jsonp/click?ad=" + ad)).body);
        if (!click)
            return {};
        // The click reply's redirect_url is fetched as given, so it must be an absolute URL on
        // this server.
        return client.get(stringIn(click.get(), "redirect_url"));
    }
};

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(LandingSite, AURLClickLeadsToAPageWithEveryKindOfLink)
{
    auto page = pageOfClick("text");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html");
    for (std::string_view link : {
             "href=\"/site/second.html\"",
             "href=\"tel:+15555550123\"",
             "href=\"file:///etc/hostname\"",
             "href=\"itms-apps://itunes.apple.com/app/id123456789\"",
             "href=\"https://itunes.apple.com/app/id123456789?mt=8\"",
         })
        EXPECT_TRUE(contains(page.body, link)) << link;
    // The unreachable link comes from unreachableLink(), and the next test checks that it is
    // refused.
    EXPECT_TRUE(contains(page.body, "href=\"" + unreachableLink() + "\""));

    auto second = client.get(url("/site/second.html"));
    ASSERT_EQ(second.status, 200);
    EXPECT_TRUE(contains(second.body, "<title>Zapri landing site: second page</title>"));
    // Only the landing and second pages exist. Unknown pages and the bare directory both give 404.
    EXPECT_EQ(client.get(url("/site/third.html")).status, 404);
    EXPECT_EQ(client.get(url("/site/")).status, 404);
}

TEST_F(LandingSite, TheFailingLinkIsRefused)
{
    auto reply = client.get(unreachableLink());
    EXPECT_TRUE(reply.failed());
    // Status 0: the connection was refused, so no HTTP exchange took place.
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.errorDomain, G_IO_ERROR);
    EXPECT_EQ(reply.errorCode, G_IO_ERROR_CONNECTION_REFUSED);
}

TEST_F(LandingSite, ACanvasClickLeadsToContentForThePanel)
{
    auto page = pageOfClick("canvas");
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(contains(page.body, "<b>canvas</b>"));
    EXPECT_FALSE(contains(page.body, "zapri"));
    // The ad name comes from the path and is HTML-escaped. Trace: %3Cb%3E decodes to <b> and is
    // written as &lt;b&gt;. An empty name gives 404.
    EXPECT_TRUE(contains(client.get(url("/canvas/%3Cb%3E.html")).body, "&lt;b&gt;"));
    EXPECT_EQ(client.get(url("/canvas/.html")).status, 404);
}

TEST_F(LandingSite, TheCanvasPageOffersTheScriptContract)
{
    auto page = client.get(url("/static/iphone/canvas.html"));
    ASSERT_EQ(page.status, 200);
    for (std::string_view part : {
             "var zapri = {",
             "function cb(link, title)",
             "\"zapri://launch?url=\" + encodeURIComponent(zapri.link)",
             "\"zapri://closecanvas\"",
             "id=\"launch\"",
             "id=\"close\"",
             "<iframe id=\"content\"",
             ".textContent = String(title)",
         })
        EXPECT_TRUE(contains(page.body, part)) << part;
    // The title reaches the page through textContent, and no innerHTML appears in the page at all.
    EXPECT_FALSE(contains(page.body, "innerHTML"));

    // The /plain/ prefix serves the same path without any of the contract's script.
    auto plain = client.get(url("/plain/static/iphone/canvas.html"));
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(plain.contentType, "text/html");
    EXPECT_FALSE(contains(plain.body, "zapri"));
}
