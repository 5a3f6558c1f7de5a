// Click replies by action, the contact card, acquisition, suggestions.
#include "tests/support/ServerTestSupport.h"

using namespace zapri::server;
using namespace zapri::server::testing;
using platform::Dictionary;

namespace {

// Fixture that supplies the `server`, `client` and `url` helper used below.
class Clicks : public ServerTest { };

} // namespace

// Each case is clicked by GET and by POST with an interactions body, and both must give the same
// reply. The ad parameter may carry an extra action parameter that overrides the ad's own action,
// as "text&action=canvas" shows.
TEST_F(Clicks, RepliesFollowTheAdsAction)
{
    struct Case {
        const char* ad;
        const char* redirect; // "{base}" and "{affiliate}" stand for the server's base URLs
        const char* acquisition;
        bool contact;
    };
    const std::vector<Case> cases {
        { "text", "{base}/landing/text.html", nullptr, false },
        { "banner", "{base}/landing/banner.html", nullptr, false },
        { "canvas", "{base}/canvas/canvas.html", nullptr, false },
        { "call", "tel:+15555550123", "{base}/acquire?ad=call&kind=call", false },
        { "contact", "{base}/landing/contact.html", "{base}/acquire?ad=contact&kind=contact", true },
        { "contact-plain&action=contact", "{base}/landing/contact-plain.html", "{base}/acquire?ad=contact-plain&kind=contact", true },
        { "itunes", "{affiliate}/affiliate/id123456789?partner=zapri", nullptr, false },
        { "app", "{affiliate}/affiliate/id123456789?partner=zapri", nullptr, false },
        { "itunes-loop", "{affiliate}/redirect/loop/a", nullptr, false },
        { "text&action=video", "{base}/landing/text.html", nullptr, false },
        { "text&action=canvas", "{base}/canvas/text.html", nullptr, false },
    };
    // Only a leading placeholder is replaced: "{base}" is 6 characters and "{affiliate}" is 11.
    auto expand = [&](const char* text) {
        std::string value = text;
        if (value.starts_with("{base}"))
            value.replace(0, 6, server.baseURL());
        if (value.starts_with("{affiliate}"))
            value.replace(0, 11, server.affiliateBaseURL());
        return value;
    };
    for (const auto& expected : cases) {
        for (const char* method : { "GET", "POST" }) {
            SCOPED_TRACE(std::string(expected.ad) + " " + method);
            std::string body = R"({"interactions":["0,10,20,0.500000"]})";
            // POST sends the interactions body, while GET sends none.
            auto reply = client.request(method, url(std::string("/jsonp/click?ad=") + expected.ad), std::string_view(method) == "POST" ? &body : nullptr);
            ASSERT_EQ(reply.status, 200);
            EXPECT_EQ(reply.contentType, "application/json");
            auto click = decodeObject(reply.body);
            ASSERT_TRUE(click) << reply.body;
            EXPECT_EQ(stringIn(click.get(), "redirect_url"), expand(expected.redirect));
            // A missing acquisition URL is expected to read as an empty string.
            EXPECT_EQ(stringIn(click.get(), "acquisition_url"), expected.acquisition ? expand(expected.acquisition) : "");
            // Only clicks whose action is contact carry a contact card.
            EXPECT_EQ(bool(click->objectForKey<Dictionary>("contact")), expected.contact);
        }
    }
    // An unknown ad and a missing ad parameter both answer 404.
    EXPECT_EQ(client.get(url("/jsonp/click?ad=unknown")).status, 404);
    EXPECT_EQ(client.get(url("/jsonp/click")).status, 404);
}

TEST_F(Clicks, AStoreLinkLeadsThroughTheAffiliateRedirectorToTheLocalStore)
{
    // The affiliate and store hosts are further loopback addresses on the same port, so one server
    // answers all three hosts.
    ASSERT_EQ(server.affiliateBaseURL(), "http://127.0.0.2:" + std::to_string(server.port()));
    ASSERT_EQ(server.storeBaseURL(), "http://127.0.0.3:" + std::to_string(server.port()));
    auto click = decodeObject(client.get(url("/jsonp/click?ad=itunes")).body);
    ASSERT_TRUE(click);
    // Cleared so that only the requests made while following the redirect are recorded.
    server.clearReceivedRequests();
    auto page = client.get(stringIn(click.get(), "redirect_url"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.finalURL, server.storeBaseURL() + "/app/id123456789?mt=8&ls=1");
    EXPECT_NE(page.body.find("<title>Zapri store</title>"), std::string::npos);
    // Two redirects: the affiliate's to the store, the store's to its page.
    std::vector<std::string> hops;
    for (const auto& request : server.receivedRequests())
        hops.push_back(request.path + "?" + request.query);
    // The store first redirects /app/id...?mt=8 to the same path with ls=1 added, which is the
    // page finally served.
    EXPECT_EQ(hops, (std::vector<std::string> { "/affiliate/id123456789?partner=zapri", "/app/id123456789?mt=8", "/app/id123456789?mt=8&ls=1" }));
    // Only the store's own identifiers are served.
    for (const char* path : { "/affiliate/id12x", "/app/../etc", "/affiliate/id" })
        EXPECT_EQ(client.get(server.storeBaseURL() + path).status, 404) << path;
}

TEST_F(Clicks, TheContactCardHasTheClientsKeysAndAPictureOrNone)
{
    auto click = decodeObject(client.get(url("/jsonp/click?ad=contact")).body);
    ASSERT_TRUE(click);
    auto* contact = click->objectForKey<Dictionary>("contact");
    ASSERT_TRUE(contact);
    // The card must have a non-empty organization and note, labelled phone, email and link
    // dictionaries of strings, and at least one address with a City.
    EXPECT_FALSE(stringIn(contact, "organization").empty());
    EXPECT_FALSE(stringIn(contact, "note").empty());
    for (const char* key : { "phonenums", "emails", "links" }) {
        auto* labelled = contact->objectForKey<Dictionary>(key);
        ASSERT_TRUE(labelled) << key;
        EXPECT_GE(labelled->count(), 1u) << key;
        for (const auto& entry : *labelled)
            EXPECT_TRUE(is<platform::String>(*entry.value)) << key;
    }
    auto* addresses = contact->objectForKey<Dictionary>("addresses");
    ASSERT_TRUE(addresses);
    ASSERT_GE(addresses->count(), 1u);
    auto* address = dynamicDowncast<Dictionary>(addresses->begin()->value);
    ASSERT_TRUE(address);
    EXPECT_FALSE(stringIn(address, "City").empty());
    // The card carries exactly two phone numbers.
    EXPECT_EQ(contact->objectForKey<Dictionary>("phonenums")->count(), 2u);

    // The picture URL must answer 200 and decode as an image.
    auto picture = client.get(stringIn(contact, "image"));
    ASSERT_EQ(picture.status, 200) << stringIn(contact, "image");
    EXPECT_TRUE(decodeImage(picture.body));
    // requestCount counts requests to /acquire. The acquisition fetch must add exactly one and
    // reply with an empty body.
    size_t acquisitionsBefore = server.requestCount("/acquire");
    auto acquisition = client.get(stringIn(click.get(), "acquisition_url"));
    EXPECT_EQ(acquisition.status, 200);
    EXPECT_EQ(acquisition.body, "");
    EXPECT_EQ(server.requestCount("/acquire"), acquisitionsBefore + 1);

    // contact-plain with action=contact gives a card that has no image key at all.
    auto plain = decodeObject(client.get(url("/jsonp/click?ad=contact-plain&action=contact")).body);
    ASSERT_TRUE(plain);
    auto* plainContact = plain->objectForKey<Dictionary>("contact");
    ASSERT_TRUE(plainContact);
    EXPECT_FALSE(stringIn(plainContact, "organization").empty());
    EXPECT_FALSE(plainContact->objectForKey("image"));
}

TEST_F(Clicks, SuggestionsAreDerivedFromTheQuery)
{
    struct Case {
        const char* query; // as sent
        const char* typed; // decoded
        size_t count;
    };
    // The query is percent-decoded before matching, so caf%C3%A9 becomes the UTF-8 text café. An
    // empty or absent query gives no suggestions; otherwise there are four, each starting with the
    // typed text.
    for (const auto& expected : std::vector<Case> { { "piz", "piz", 4 }, { "caf%C3%A9", "caf\xc3\xa9", 4 }, { "", "", 0 }, { nullptr, "", 0 } }) {
        SCOPED_TRACE(expected.typed);
        std::string path = "/suggest?ad=search";
        if (expected.query)
            path += std::string("&query=") + expected.query + "&d%5Bgender%5D=f";
        auto reply = client.get(url(path));
        ASSERT_EQ(reply.status, 200);
        auto suggestions = decodeObject(reply.body);
        ASSERT_TRUE(suggestions);
        auto* data = suggestions->objectForKey<platform::Array>("data");
        ASSERT_TRUE(data);
        ASSERT_EQ(data->count(), expected.count);
        for (auto* item : *data) {
            auto* text = dynamicDowncast<platform::String>(item);
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->utf8().starts_with(expected.typed)) << text->utf8();
        }
    }
}
