/*
 * Checks that a URLConnection whose client is destroyed while a delayed reply is still pending
 * stops running and delivers no callbacks. The server delays the landing path, the client lives
 * only inside an inner scope, and the test then runs the loop until the connection reports it is
 * no longer running.
 */
#include "platform/net/URLConnection.h"
#include "tests/support/AdClientTestSupport.h"

using namespace zapri::testing;
using platform::RefPtr;
using platform::URLConnection;
using zapri::server::Fault;

namespace {

// A client that must never be called: it is gone before anything arrives.
class ShortLivedClient : public platform::URLConnectionClient {
public:
    // Each callback fails the test if it is reached, so any delivery after the client's scope has
    // ended shows up as a failure.
    void connectionDidReceiveResponse(URLConnection&, int) override { ADD_FAILURE(); }
    void connectionDidReceiveData(URLConnection&, const char*, size_t) override { ADD_FAILURE(); }
    void connectionDidFinishLoading(URLConnection&) override { ADD_FAILURE(); }
    void connectionDidFail(URLConnection&, const platform::Error&) override { ADD_FAILURE(); }
};

} // namespace

class URLConnectionTest : public AdClientTest { };

TEST_F(URLConnectionTest, AClientThatGoesAwayStopsTheExchangeAndHearsNothing)
{
    m_server.setFault("/landing/", Fault::delay(100));
    platform::URLRequest request;
    request.url = m_server.baseURL() + "/landing/text.html";
    RefPtr<URLConnection> connection;
    {
        ShortLivedClient client;
        connection = URLConnection::start(request, client);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(connection->isRunning());
    }
    // The response finds the client gone and ends the exchange.
    EXPECT_TRUE(runUntil([&] { return !connection->isRunning(); }));
}
