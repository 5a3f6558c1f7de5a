// Faults as a client sees them on the wire.
#include "tests/support/ServerTestSupport.h"

using namespace zapri::server;
using namespace zapri::server::testing;

namespace {

class Faults : public ServerTest { };

} // namespace

// Each case replaces the fault on /ad_source.php without clearing the previous one. The reply must
// not count as a transport failure: a 4xx or 5xx status, with or without a body, is still a
// completed exchange for the client, and the empty-body cases check that nothing is added to the
// body.
TEST_F(Faults, StatusCodesWithOrWithoutBody)
{
    struct Case {
        int status;
        const char* body;
    };
    for (const auto& expected : std::vector<Case> { { 404, "" }, { 500, "{\"error\":\"boom\"}" }, { 503, "" }, { 400, "bad" } }) {
        SCOPED_TRACE(expected.status);
        server.setFault("/ad_source.php", Fault::status(expected.status, expected.body));
        auto reply = client.get(url("/ad_source.php?s=x"));
        EXPECT_FALSE(reply.failed()) << reply.errorMessage;
        EXPECT_EQ(reply.status, expected.status);
        EXPECT_EQ(reply.body, expected.body);
    }
    // Other paths are untouched.
    EXPECT_EQ(client.get(url("/pixel/cpm")).status, 200);
}

// A verbatim fault given no content type is expected to reply as application/json, and one given a
// type uses it. An empty-body fault is expected to carry no content type at all.
TEST_F(Faults, EmptyAndVerbatimBodies)
{
    struct Case {
        Fault fault;
        const char* body;
        const char* contentType;
    };
    const std::vector<Case> cases {
        { Fault::emptyBody(), "", "" },
        { Fault::verbatim("{\"text\": \"unterminated"), "{\"text\": \"unterminated", "application/json" },
        { Fault::verbatim("<html>not json</html>", "text/html"), "<html>not json</html>", "text/html" },
        { Fault::verbatim("[1,2,3]"), "[1,2,3]", "application/json" },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.body);
        server.setFault("/jsonp/", expected.fault);
        auto reply = client.get(url("/jsonp/click?ad=text"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, expected.body);
        EXPECT_EQ(reply.contentType, expected.contentType);
        // None of these bodies decodes as an object: empty, an unterminated string, HTML, and
        // "[1,2,3]", which is well-formed JSON but an array.
        EXPECT_FALSE(decodeObject(reply.body));
        // Only the empty-body case takes this branch, and it checks that the empty body is
        // declared with a length of zero rather than sent without one.
        if (!*expected.body) {
            EXPECT_EQ(reply.header("Content-Length"), "0");
        }
    }
}

// Faults are matched by the longest set prefix that still has uses left, and a counted fault falls
// away once used up.
TEST_F(Faults, CountsLongestPrefixesAndClearing)
{
    server.setFault("/static/", Fault::status(404));
    // times(2) makes this fault apply to two matching requests only.
    server.setFault("/static/iphone/img/", Fault::status(500).times(2));
    struct Step {
        const char* path;
        int status;
    };
    // Trace: url.png matches the img/ prefix and gets 500, leaving one use; back.png matches only
    // /static/ and gets 404; call.png takes the last img/ use and gets 500; call.png again falls
    // back to /static/ and gets 404; /pixel/cpm matches neither prefix and gets 200.
    for (const auto& step : std::vector<Step> {
             { "/static/iphone/img/url.png", 500 },
             { "/static/iphone/browser/back.png", 404 },
             { "/static/iphone/img/call.png", 500 },
             // The longer prefix is used up: the shorter one applies.
             { "/static/iphone/img/call.png", 404 },
             { "/pixel/cpm", 200 },
         }) {
        EXPECT_EQ(client.get(url(step.path)).status, step.status) << step.path;
    }
    // Setting a prefix again replaces its fault.
    server.setFault("/static/", Fault::status(410).once());
    // The img/ fault is used up, so url.png now matches the new /static/ fault. Because of once(),
    // the next request finds no fault at all and gets 200.
    EXPECT_EQ(client.get(url("/static/iphone/img/url.png")).status, 410);
    EXPECT_EQ(client.get(url("/static/iphone/img/url.png")).status, 200);
    server.setFault("/static/", Fault::status(500));
    // Clearing removes the unlimited 500 fault that was just set, so the request after it is
    // served normally.
    server.clearFaults();
    EXPECT_EQ(client.get(url("/static/iphone/img/url.png")).status, 200);
    // Faulted requests are recorded like the others.
    EXPECT_EQ(server.requestCount("/static/iphone/img/call.png"), 2u);
}

TEST_F(Faults, ATruncatedBodyIsAReadErrorForTheClient)
{
    for (const char* path : { "/ad_source.php?s=x", "/static/iphone/img/url.png", "/acquire?ad=call" }) {
        SCOPED_TRACE(path);
        // "/" is a prefix of every path, so the fault hits each of the three paths in turn. once()
        // limits it to the first request of the round, leaving the follow-up request unfaulted.
        server.setFault("/", Fault::truncated().once());
        auto reply = client.get(url(path));
        // failed() together with status 200 shows that the head arrived but the body did not
        // arrive in full.
        EXPECT_TRUE(reply.failed());
        EXPECT_EQ(reply.status, 200);
        // The connection is gone, the next request is served normally.
        EXPECT_EQ(client.get(url(path)).status, 200);
    }
    // On the wire: a Content-Length larger than what arrives before the close.
    server.setFault("/ad_source.php", Fault::truncated().once());
    // A raw exchange shows the exact bytes on the wire, which the HTTP client would otherwise
    // report only as an error.
    std::string response = rawExchange(server.port(), "GET /ad_source.php?s=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    size_t head = response.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << response;
    size_t lengthAt = response.find("Content-Length: ");
    ASSERT_NE(lengthAt, std::string::npos) << response;
    // 16 is the length of "Content-Length: ". stoul reads the digits and stops at the "\r" that
    // follows them.
    size_t declared = std::stoul(response.substr(lengthAt + 16));
    // The body is everything after the blank line: the total size minus the head offset minus the
    // 4 bytes of "\r\n\r\n". For example, a 100-byte response with the blank line at offset 60
    // holds 36 body bytes.
    size_t received = response.size() - head - 4;
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, declared);
}

TEST_F(Faults, AnOversizedBodyIsStreamedInFull)
{
    struct Case {
        size_t size;
        const char* head;
        const char* tail;
    };
    // The padded body is {"pad":"…"} with as many 'a' characters as fit. At 10 bytes it is exactly
    // {"pad":""} (8 + 0 + 2 bytes), and at 3 bytes no object fits, so the body is spaces only.
    for (const auto& expected : std::vector<Case> { { 20u << 20, "{\"pad\":\"aaaaaaaa", "\"}" }, { 100000, "{\"pad\":\"aaaaaaaa", "\"}" }, { 10, "{\"pad\":\"\"}", "\"}" }, { 3, "   ", "  " } }) {
        SCOPED_TRACE(expected.size);
        server.setFault("/ad_source.php", Fault::oversized(expected.size).once());
        // Streaming counts the arriving bytes and keeps only the head and tail, so even the 20 MiB
        // case can be checked in full.
        auto streamed = client.stream(url("/ad_source.php?s=x"), expected.size + 2);
        EXPECT_EQ(streamed.status, 200);
        EXPECT_TRUE(streamed.complete) << streamed.error;
        EXPECT_EQ(streamed.bytes, expected.size);
        EXPECT_EQ(streamed.head, expected.head);
        EXPECT_EQ(streamed.tail, expected.tail);
    }
    // A body of a few bytes decodes as the object it is.
    server.setFault("/ad_source.php", Fault::oversized(12).once());
    auto small = client.get(url("/ad_source.php"));
    // 12 bytes is 8 for {"pad":", then 2 for aa, then 2 for "}.
    EXPECT_EQ(small.body, "{\"pad\":\"aa\"}");
    EXPECT_TRUE(decodeObject(small.body));
}

TEST_F(Faults, RedirectChainsEndAtTheRealEndpoint)
{
    struct Case {
        int hops;
        bool always;
    };
    for (const auto& chain : std::vector<Case> { { 1, false }, { 3, false }, { 5, true } }) {
        SCOPED_TRACE(chain.hops);
        // Clearing first leaves only this chain's requests in the record.
        server.clearReceivedRequests();
        Fault fault = Fault::redirectChain(chain.hops);
        // The shorter chains are once() faults and redirect only the first request. The 5-hop
        // chain stays set and is used again after the loop.
        server.setFault("/ad_source.php", chain.always ? fault : fault.once());
        std::string requested = url("/ad_source.php?s=pub&d%5Bgender%5D=m");
        auto reply = client.get(requested);
        ASSERT_EQ(reply.status, 200) << reply.errorMessage;
        EXPECT_EQ(reply.finalURL, requested);
        EXPECT_TRUE(decodeObject(reply.body));
        auto requests = server.receivedRequests();
        // The record holds one request more than the number of hops: the first /ad_source.php,
        // then hops − 1 intermediate /redirect/chain/ requests, then the final /ad_source.php. For
        // 3 hops that is four requests, with two chain requests in the middle.
        ASSERT_EQ(requests.size(), size_t(chain.hops) + 1);
        EXPECT_EQ(requests.front().path, "/ad_source.php");
        EXPECT_EQ(requests.back().path, "/ad_source.php");
        // The original query, percent-escaped brackets included, survives the whole chain
        // unchanged.
        EXPECT_EQ(requests.back().query, "s=pub&d%5Bgender%5D=m");
        for (size_t hop = 1; hop + 1 < requests.size(); ++hop)
            EXPECT_TRUE(requests[hop].path.starts_with("/redirect/chain/")) << requests[hop].path;
    }
    // An "always" chain starts again for every new request.
    server.clearReceivedRequests();
    EXPECT_EQ(client.get(url("/ad_source.php?s=again")).status, 200);
    // 6 is the 5 hops of the still-set "always" chain plus the first request.
    EXPECT_EQ(server.receivedRequests().size(), 6u);
}

// Both loop paths are requested at least twice, so the client went around the loop before giving
// up. The fault is once(), so the next request is served.
TEST_F(Faults, ARedirectLoopIsTooManyRedirectsForTheClient)
{
    server.setFault("/jsonp/click", Fault::redirectLoop().once());
    auto reply = client.get(url("/jsonp/click?ad=text"));
    EXPECT_TRUE(reply.failed());
    EXPECT_EQ(reply.errorDomain, SOUP_SESSION_ERROR);
    EXPECT_EQ(reply.errorCode, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS) << reply.errorMessage;
    EXPECT_GE(server.requestCount("/redirect/loop/a"), 2u);
    EXPECT_GE(server.requestCount("/redirect/loop/b"), 2u);
    EXPECT_EQ(client.get(url("/jsonp/click?ad=text")).status, 200);
}

TEST_F(Faults, ADelayedReplyDoesNotHoldUpOthers)
{
    server.setFault("/ad_source.php", Fault::delay(300).once());
    AsyncClient async;
    size_t delayed = async.start(url("/ad_source.php?s=slow"));
    // The quick request starts only after the server has recorded the delayed one. Its finishing
    // first therefore shows that the two are served concurrently.
    ASSERT_TRUE(async.runUntil([&] { return server.requestCount("/ad_source.php") == 1; }, 20000));
    size_t quick = async.start(url("/pixel/cpm"));
    ASSERT_TRUE(async.runUntil([&] { return async.pending() == 0; }, 20000));
    EXPECT_EQ(async.completionOrder(), (std::vector<size_t> { quick, delayed }));
    EXPECT_EQ(async.result(delayed).status, 200);
    auto ad = decodeObject(async.result(delayed).body);
    EXPECT_EQ(stringIn(ad.get(), "6"), "url");
}

TEST_F(Faults, AHangingRequestIsStillPendingWhenTheClientGivesUp)
{
    server.setFault("/ad_source.php", Fault::hang());
    AsyncClient async;
    size_t hanging = async.start(url("/ad_source.php?s=x"));
    ASSERT_TRUE(async.runUntil([&] { return server.requestCount("/ad_source.php") == 1; }, 20000));
    // The client's own short time-out: the request has no answer when it fires.
    bool gaveUp = async.runUntil([] { return false; }, 200);
    EXPECT_FALSE(gaveUp);
    EXPECT_FALSE(async.done(hanging));
    // Cancelling on the client side is what ends the request, and it ends with G_IO_ERROR.
    async.cancel(hanging);
    ASSERT_TRUE(async.runUntil([&] { return async.done(hanging); }, 20000));
    EXPECT_EQ(async.result(hanging).errorDomain, G_IO_ERROR);
    // The server still answers other requests.
    EXPECT_EQ(client.get(url("/pixel/cpm")).status, 200);
}

TEST_F(Faults, StoppingClosesHangingConnections)
{
    server.setFault("/", Fault::hang());
    AsyncClient async;
    for (const char* path : { "/ad_source.php?s=x", "/jsonp/click?ad=text", "/static/iphone/img/url.png" })
        async.start(url(path));
    // Waiting until all three requests are recorded ensures that stop() finds them being held, not
    // still on their way.
    ASSERT_TRUE(async.runUntil([&] { return server.receivedRequests().size() == 3; }, 20000));
    server.stop();
    // Every request ends, with an error, instead of waiting for ever.
    ASSERT_TRUE(async.runUntil([&] { return async.pending() == 0; }, 20000));
    for (size_t index = 0; index < 3; ++index) {
        EXPECT_TRUE(async.result(index).failed()) << index;
        // A status of 0 means that no response head arrived before the connection closed.
        EXPECT_EQ(async.result(index).status, 0) << index;
    }
}

TEST_F(Faults, StoppingWithDelayedAndStreamingRepliesInFlight)
{
    // A 60-second delay and a 1 GiB stream would each outlast the 20-second guard below, unless
    // stop() ends them.
    server.setFault("/ad_source.php", Fault::delay(60000));
    server.setFault("/static/", Fault::oversized(size_t(1) << 30));
    AsyncClient async;
    async.start(url("/ad_source.php?s=x"));
    async.start(url("/static/iphone/img/url.png"));
    ASSERT_TRUE(async.runUntil([&] { return server.receivedRequests().size() == 2; }, 20000));
    server.stop();
    ASSERT_TRUE(async.runUntil([&] { return async.pending() == 0; }, 20000));
    EXPECT_TRUE(async.result(0).failed());
    EXPECT_TRUE(async.result(1).failed());
}

TEST_F(Faults, ADelayedReplyToAClientThatLeftIsDropped)
{
    // times(2) covers both the cancelled request and the later one. The third request, after both
    // uses, is served without delay.
    server.setFault("/ad_source.php", Fault::delay(100).times(2));
    AsyncClient async;
    size_t leaving = async.start(url("/ad_source.php?s=leaving"));
    ASSERT_TRUE(async.runUntil([&] { return server.requestCount("/ad_source.php") == 1; }, 20000));
    // The client leaves while its reply is still being delayed. The server must drop that reply
    // and go on to serve the next request.
    async.cancel(leaving);
    ASSERT_TRUE(async.runUntil([&] { return async.done(leaving); }, 20000));
    // A second delayed request, sent later, is answered after the first one's turn has passed.
    size_t staying = async.start(url("/ad_source.php?s=staying"));
    ASSERT_TRUE(async.runUntil([&] { return async.done(staying); }, 20000));
    EXPECT_EQ(async.result(staying).status, 200);
    EXPECT_TRUE(decodeObject(async.result(staying).body));
    EXPECT_EQ(client.get(url("/ad_source.php?s=after")).status, 200);
}
