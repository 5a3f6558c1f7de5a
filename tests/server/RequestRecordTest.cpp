// The record of received requests.
#include "tests/support/ServerTestSupport.h"

#include "server/QueryText.h"

#include <thread>

using namespace zapri::server;
using namespace zapri::server::testing;

namespace {

class RequestRecord : public ServerTest { };

using Pairs = std::vector<std::pair<std::string, std::string>>;

} // namespace

// Parameters are kept in query order, duplicates included. A plus sign stays a plus, while %2B
// decodes to one. Only the first '=' splits a pair. A key without '=' gets an empty value. Empty
// parts between '&&' are skipped. Percent escapes decode to raw UTF-8 bytes.
TEST_F(RequestRecord, QueriesAreDecodedInOrder)
{
    struct Case {
        const char* query;
        Pairs parameters;
    };
    const std::vector<Case> cases {
        { "s=pub1&f=jsonp&v=20090617-iSDK-8400ae903eddfc60", { { "s", "pub1" }, { "f", "jsonp" }, { "v", "20090617-iSDK-8400ae903eddfc60" } } },
        { "d%5Bcoord%5D=37.3,-122.0&pub_data%5Bname%5D=Jest%20box", { { "d[coord]", "37.3,-122.0" }, { "pub_data[name]", "Jest box" } } },
        { "k=a+b&plus=%2B&eq=x=y&amp=%26", { { "k", "a+b" }, { "plus", "+" }, { "eq", "x=y" }, { "amp", "&" } } },
        { "flag&&empty=&=v", { { "flag", "" }, { "empty", "" }, { "", "v" } } },
        { "z=2&a=1&z=3", { { "z", "2" }, { "a", "1" }, { "z", "3" } } },
        { "utf=%C3%A9t%C3%A9", { { "utf", "\xc3\xa9t\xc3\xa9" } } },
        { "", {} },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.query);
        server.clearReceivedRequests();
        std::string path = "/pixel/cpm";
        // The '?' is added only when there is a query, so the empty case sends the bare path and
        // is recorded with an empty query.
        if (*expected.query)
            path += std::string("?") + expected.query;
        ASSERT_EQ(client.get(url(path)).status, 200);
        auto requests = server.receivedRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, "/pixel/cpm");
        EXPECT_EQ(requests[0].query, expected.query);
        EXPECT_EQ(requests[0].parameters, expected.parameters);
    }
}

TEST(QueryDecoding, MalformedEscapesStayAsTheyAre)
{
    // libsoup answers 400 to such requests itself; the decoder still keeps them.
    struct Case {
        const char* query;
        Pairs pairs;
    };
    for (const auto& expected : std::vector<Case> {
             { "bad=%zz%4&ok=%41%2b", { { "bad", "%zz%4" }, { "ok", "A+" } } },
             { "%=%%&a%2=%2", { { "%", "%%" }, { "a%2", "%2" } } },
             { "&&", {} },
         }) {
        // Trace of "%=%%&a%2=%2": neither "%" nor "%%" is a complete escape, so the key "%" and
        // the value "%%" stay as they are, as do "a%2" and "%2".
        EXPECT_EQ(decodeQuery(expected.query), expected.pairs) << expected.query;
    }
    // Letters, digits, '~', '.', '_' and '-' stay as they are. Space, '/', '?', '=', '&' and each
    // byte of UTF-8 are escaped with uppercase hex.
    EXPECT_EQ(escapeComponent("a b/c?d=e&f~g.h_i-j\xc3\xa9"), "a%20b%2Fc%3Fd%3De%26f~g.h_i-j%C3%A9");
    // All five characters are escaped, with the single quote written as &#39;.
    EXPECT_EQ(escapeHTML("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST_F(RequestRecord, KeepsHeadersAndBodies)
{
    std::string body = R"({"interactions":["0,12,30,0.250000","1,12,30,0.300000"],"query":"caf\u00e9"})";
    std::string empty;
    struct Case {
        const char* method;
        const std::string* body;
    };
    // The three cases are a POST with a body, a GET without one (a null pointer), and a POST with
    // an empty body. The last two must both be recorded with an empty body.
    for (const auto& sent : std::vector<Case> { { "POST", &body }, { "GET", nullptr }, { "POST", &empty } }) {
        SCOPED_TRACE(sent.method);
        server.clearReceivedRequests();
        auto reply = client.request(sent.method, url("/jsonp/click?ad=text"), sent.body,
            { { "User-Agent", "Mozilla/5.0 (test; U; CPU Linux like Mac OS X) (Zapri-iSDK-20090617)" }, { "X-ZAPRI-ISU", "device-1" } });
        ASSERT_EQ(reply.status, 200);
        auto requests = server.receivedRequests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, sent.method);
        EXPECT_EQ(request.body, sent.body ? *sent.body : "");
        EXPECT_EQ(request.header("x-zapri-isu"), "device-1");
        // Header lookup ignores case, so either spelling finds the same header.
        EXPECT_EQ(request.header("X-Zapri-Isu"), "device-1");
        EXPECT_EQ(request.header("user-agent")->find("Zapri-iSDK-20090617") != std::string::npos, true);
        EXPECT_EQ(request.header("host"), server.baseURL().substr(7));
        EXPECT_EQ(request.header("X-Missing"), std::nullopt);
        EXPECT_EQ(request.parameter("ad"), "text");
        EXPECT_EQ(request.parameterKeys(), std::vector<std::string> { "ad" });
    }
}

// Counts are taken per exact path and include the 404 for /missing. waitForRequests waits for a
// total count, or for a count on one path when a path is given.
TEST_F(RequestRecord, CountsWaitsAndClears)
{
    for (int index = 0; index < 3; ++index)
        client.get(url("/ad_source.php?s=a"));
    client.get(url("/pixel/cpm"));
    client.get(url("/missing"));
    EXPECT_EQ(server.requestCount("/ad_source.php"), 3u);
    EXPECT_EQ(server.requestCount("/pixel/cpm"), 1u);
    EXPECT_EQ(server.requestCount("/missing"), 1u);
    EXPECT_EQ(server.requestCount("/pixel/track.gif"), 0u);
    EXPECT_TRUE(server.waitForRequests(5, std::chrono::seconds(5)));
    EXPECT_TRUE(server.waitForRequests(3, std::chrono::seconds(5), "/ad_source.php"));
    // Only 5 requests were recorded, so waiting for 6 times out and returns false.
    EXPECT_FALSE(server.waitForRequests(6, std::chrono::milliseconds(20)));
    EXPECT_FALSE(server.waitForRequests(1, std::chrono::milliseconds(20), "/acquire"));
    auto requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].path, "/pixel/cpm");
    server.clearReceivedRequests();
    EXPECT_TRUE(server.receivedRequests().empty());
    EXPECT_EQ(server.requestCount("/ad_source.php"), 0u);
}

TEST_F(RequestRecord, WaitingWakesWhenARequestArrivesFromAnotherThread)
{
    AsyncClient async;
    async.start(url("/acquire?ad=call&kind=call"));
    // The server records the request on its thread while this one waits.
    std::thread waiter([&] { EXPECT_TRUE(server.waitForRequests(1, std::chrono::seconds(20), "/acquire")); });
    // runUntil drives the asynchronous client on this thread while the waiter thread blocks inside
    // waitForRequests.
    EXPECT_TRUE(async.runUntil([&] { return async.pending() == 0; }, 20000));
    waiter.join();
    EXPECT_EQ(async.result(0).status, 200);
}

TEST_F(RequestRecord, BodiesAboveTheLimitAndBodiesOfRefusedRequestsAreNotKept)
{
    const size_t limit = ReferenceAdServer::bodyLimit;
    // For a size of 10 the request body is "5\r\nxxxxx\r\n5\r\nyyyyy\r\n0\r\n\r\n". Each chunk
    // gives its length in hex, and a zero-length chunk ends the body.
    auto chunked = [](size_t size) {
        // Two chunks, so the size is known only once the body has arrived.
        std::string half(size / 2, 'x');
        std::string rest(size - half.size(), 'y');
        auto hex = [](size_t value) {
            char text[32];
            std::snprintf(text, sizeof text, "%zx", value);
            return std::string(text);
        };
        return "POST /jsonp/click?ad=text HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(half.size()) + "\r\n" + half + "\r\n"
            + hex(rest.size()) + "\r\n" + rest + "\r\n0\r\n\r\n";
    };
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        size_t size;
        bool sentChunked;
        int status;
        bool kept;
    };
    const std::vector<Case> cases {
        { "a click report at the limit", "POST", "/jsonp/click?ad=text", limit, false, 200, true },
        { "a click report above it", "POST", "/jsonp/click?ad=text", limit + 1, false, 413, false },
        { "a chunked one above it", "POST", "/jsonp/click?ad=text", limit + 1, true, 413, false },
        { "a chunked one at it", "POST", "/jsonp/click?ad=text", limit, true, 200, true },
        { "a far larger one", "POST", "/jsonp/click?ad=text", 16 * limit, false, 413, false },
        { "a method the path does not take", "POST", "/ad_source.php", 10, false, 405, false },
        { "an unknown method", "PUT", "/jsonp/click?ad=text", 10, false, 405, false },
    };
    for (const auto& sent : cases) {
        SCOPED_TRACE(sent.name);
        server.clearReceivedRequests();
        int status = 0;
        if (sent.sentChunked) {
            RawSocket socket(server.port());
            ASSERT_TRUE(socket.send(chunked(sent.size)));
            std::string reply = socket.readReply();
            // "HTTP/1.1 " is 9 characters, so atoi reads the three-digit status that follows. The
            // size check makes sure the status is there.
            status = reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
        } else {
            std::string body(sent.size, 'b');
            status = client.request(sent.method, url(sent.path), &body).status;
        }
        EXPECT_EQ(status, sent.status);
        auto requests = server.receivedRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, sent.method);
        // A refused request is still recorded, with its method, but its body is dropped. Only
        // accepted bodies are kept, and they are kept in full.
        EXPECT_EQ(requests[0].body.size(), sent.kept ? sent.size : 0u);
    }
}

TEST_F(RequestRecord, KeepsTheLatestRequests)
{
    const size_t limit = ReferenceAdServer::recordLimit;
    for (size_t index = 0; index < limit + 5; ++index)
        ASSERT_EQ(client.get(url("/pixel/cpm?n=" + std::to_string(index))).status, 200);
    auto requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), limit);
    // limit + 5 requests were sent, so the 5 oldest (n = 0 to 4) were dropped, leaving n = 5 as
    // the oldest and n = limit + 4 as the newest.
    EXPECT_EQ(requests.front().parameter("n"), "5");
    EXPECT_EQ(requests.back().parameter("n"), std::to_string(limit + 4));
    EXPECT_EQ(server.requestCount("/pixel/cpm"), limit);
    EXPECT_TRUE(server.waitForRequests(limit, std::chrono::seconds(1)));

    // Large bodies: the record keeps at most the latest of them, within
    // its own budget, the newest whole.
    server.clearReceivedRequests();
    std::string body(ReferenceAdServer::bodyLimit, 'b');
    for (int index = 0; index < 40; ++index) {
        // The first byte changes with the index, so the last check can tell the newest body from
        // an older one. Index 39 gives 'N'.
        body[0] = char('A' + index % 26);
        ASSERT_EQ(client.post(url("/jsonp/click?ad=text&n=" + std::to_string(index)), body).status, 200);
    }
    requests = server.receivedRequests();
    size_t kept = 0;
    for (const auto& request : requests)
        kept += request.body.size();
    EXPECT_LT(requests.size(), 40u);
    // The kept bodies together stay within the record's own budget, even though each one is at the
    // full body limit.
    EXPECT_LE(kept, ReferenceAdServer::recordBodyBudget);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().parameter("n"), "39");
    EXPECT_EQ(requests.back().body, body);
}
