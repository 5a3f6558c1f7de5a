// Connections under load and from clients that misbehave: descriptors
// running out, bursts of clients, silent and slow clients.
#include "tests/support/ServerTestSupport.h"

#include "platform/base/Log.h"

#include <fcntl.h>
#include <future>
#include <thread>

using namespace zapri::server;
using namespace zapri::server::testing;

namespace {

// A started server in a process that may open only a few more descriptors.
class FewDescriptors : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        m_limit = std::make_unique<LowDescriptorLimit>(headroom);
    }
    void TearDown() override
    {
        m_limit.reset();
        ServerTest::TearDown();
    }

    static constexpr int headroom = 48;

private:
    std::unique_ptr<LowDescriptorLimit> m_limit;
};

const std::string pixelRequest = "GET /pixel/cpm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

bool anyLineContains(const platform::LogCapture& capture, std::string_view text)
{
    auto lines = capture.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Polls `condition` every few milliseconds for at most `guardMilliseconds`
// (a guard against a broken server, not a measurement).
template<typename Condition> bool eventually(Condition condition, int guardMilliseconds)
{
    for (int waited = 0; waited < guardMilliseconds && !condition(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

} // namespace

TEST_F(FewDescriptors, ClientsThatCloseKeptAliveConnectionsUseUpNothing)
{
    // The server says that it closes each connection after its reply.
    EXPECT_EQ(client.get(url("/pixel/cpm")).header("Connection"), "close");
    // Each client asks for its connection to be kept, reads the reply and
    // closes it, as the ad client does after a click: many times the
    // descriptors the process has left.
    for (int round = 0; round < headroom * 6; ++round) {
        RawSocket socket(server.port());
        ASSERT_TRUE(socket.isOpen()) << "round " << round << ": " << socket.error();
        ASSERT_TRUE(socket.send(pixelRequest));
        std::string reply = socket.readReply(5000);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << "round " << round << ": " << reply;
    }
    EXPECT_EQ(client.get(url("/pixel/cpm")).status, 200);
}

TEST_F(FewDescriptors, AcceptsAgainOnceDescriptorsAreFreed)
{
    platform::LogCapture capture;
    // Use up every descriptor but one, which the client takes.
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ::close(taken.back());
    taken.pop_back();
    RawSocket socket(server.port());
    ASSERT_TRUE(socket.isOpen()) << socket.error();
    ASSERT_TRUE(socket.send(pixelRequest));
    // The server cannot accept the connection while nothing is free.
    bool told = eventually([&] { return anyLineContains(capture, "cannot accept"); }, 2000);
    for (int fd : taken)
        ::close(fd);
    EXPECT_TRUE(told);
    std::string reply = socket.readReply(10000);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_EQ(client.get(url("/pixel/cpm")).status, 200);
}

TEST(ServerConnections, TheListenQueueHoldsABurstOfClients)
{
    // Connections made before the server accepts any wait in its listen
    // queue; those that do not fit are dropped, to be tried again by the
    // client's system only seconds later.
    constexpr size_t burst = 64;
    ReferenceAdServer server;
    std::vector<RawSocket> sockets;
    size_t established = 0;
    std::promise<void> connected;
    std::thread serving([&] {
        std::string failure;
        bool served = server.runInCurrentThread(
            {}, [&](const std::string&) {
                // Called before the server accepts its first connection.
                for (size_t index = 0; index < burst; ++index)
                    sockets.emplace_back(server.port(), false);
                auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                for (auto& socket : sockets) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(guard - std::chrono::steady_clock::now());
                    established += socket.established(int(std::max<int64_t>(left.count(), 0)));
                }
                connected.set_value();
            },
            &failure);
        EXPECT_TRUE(served) << failure;
    });
    bool ready = connected.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ready);
    EXPECT_EQ(established, burst);
    // Every connection of the burst is served.
    for (size_t index = 0; ready && index < sockets.size(); ++index) {
        EXPECT_TRUE(sockets[index].send(pixelRequest)) << index;
        EXPECT_EQ(sockets[index].readReply(20000).rfind("HTTP/1.1 200", 0), 0u) << index;
    }
    server.stop();
    serving.join();
}

TEST(ServerConnections, SilentAndSlowClientsAreLetGoButFaultsThatWaitAreNot)
{
    ReferenceAdServer server;
    ReferenceAdServer::Options options;
    options.idleTimeout = std::chrono::seconds(1);
    ASSERT_TRUE(server.start(options));
    platform::LogCapture capture;
    server.setFault("/ad_source.php", Fault::hang());
    server.setFault("/landing/", Fault::delay(1500));
    server.setFault("/static/", Fault::oversized(size_t(256) << 20));

    // The hanging and the delayed requests come first, so they have been
    // idle the longest.
    RawSocket hanging(server.port());
    ASSERT_TRUE(hanging.send("GET /ad_source.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    RawSocket delayed(server.port());
    ASSERT_TRUE(delayed.send("GET /landing/text.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(20)));

    struct Case {
        const char* name;
        const char* sent;
    };
    const std::vector<Case> cases {
        { "silent", "" },
        { "half a head", "GET /pixel/cpm HTTP/1.1\r\nHo" },
        { "a body cut short", "POST /jsonp/click?ad=text HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"a\":" },
    };
    std::vector<RawSocket> sockets;
    for (const auto& sent : cases) {
        sockets.emplace_back(server.port());
        EXPECT_TRUE(sockets.back().send(sent.sent)) << sent.name;
    }
    for (size_t index = 0; index < cases.size(); ++index)
        EXPECT_TRUE(sockets[index].readUntilClosed(20000)) << cases[index].name;

    // A client that stops reading a long reply: the server gives up on
    // writing it, and the client finds it cut short.
    RawSocket reader(server.port());
    ASSERT_TRUE(reader.send("GET /static/iphone/img/url.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_TRUE(eventually([&] { return anyLineContains(capture, "stopped writing"); }, 20000));
    size_t received = 0;
    EXPECT_TRUE(reader.readUntilClosed(20000, &received));
    EXPECT_LT(received, size_t(256) << 20);

    // The delayed reply comes, later than the idle time-out; the hanging
    // connection is still open, silent, until the server stops.
    EXPECT_EQ(delayed.readReply(20000).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_FALSE(hanging.readable(0));
    server.stop();
    EXPECT_TRUE(hanging.readUntilClosed(20000));
}
