// Starting, stopping and restarting the server, and the zapri server command.
#include "tests/support/ServerTestSupport.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace zapri::server;
using namespace zapri::server::testing;

// Two rounds check that a server can start again after stopping. Each round checks the port, the
// base URL, a served request, a refused second start, a double stop, and a failed request once
// stopped.
TEST(ServerLifecycle, StartsOnAnEphemeralPortStopsAndStartsAgain)
{
    ReferenceAdServer server;
    HTTPClient client;
    std::string failure;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(server.start({}, &failure)) << failure;
        EXPECT_GT(server.port(), 0);
        EXPECT_EQ(server.baseURL(), "http://127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(client.get(server.baseURL() + "/pixel/cpm").status, 200);
        EXPECT_FALSE(server.start({}, &failure));
        server.stop();
        // A second stop on a stopped server must be harmless.
        server.stop();
        auto after = client.get(server.baseURL() + "/pixel/cpm");
        // The base URL is still readable after stopping, but nothing answers at it.
        EXPECT_TRUE(after.failed());
    }
}

TEST(ServerLifecycle, TwoServersServeSideBySide)
{
    ReferenceAdServer first;
    ReferenceAdServer second;
    ASSERT_TRUE(first.start({}));
    ASSERT_TRUE(second.start({}));
    // Each server has its own port, fault table and request record, so a fault on the first does
    // not reach the second.
    EXPECT_NE(first.port(), second.port());
    HTTPClient client;
    first.setFault("/pixel/", Fault::status(500));
    EXPECT_EQ(client.get(first.baseURL() + "/pixel/cpm").status, 500);
    EXPECT_EQ(client.get(second.baseURL() + "/pixel/cpm").status, 200);
    EXPECT_EQ(first.requestCount("/pixel/cpm"), 1u);
    EXPECT_EQ(second.requestCount("/pixel/cpm"), 1u);
    // The destructors stop them.
}

TEST(ServerLifecycle, FailuresToStartAreReported)
{
    ReferenceAdServer taken;
    ASSERT_TRUE(taken.start({}));
    struct Case {
        const char* host;
        int port;
        const char* failure;
    };
    // The cases are a port already in use, a host that is not a numeric address, and a port above
    // 65535.
    for (const auto& bad : std::vector<Case> {
             { "127.0.0.1", taken.port(), "cannot listen on 127.0.0.1:" },
             { "not-an-address", 0, "not a numeric IP address" },
             { "127.0.0.1", 70000, "invalid port" },
         }) {
        ReferenceAdServer server;
        ReferenceAdServer::Options options;
        options.host = bad.host;
        options.port = bad.port;
        std::string failure;
        EXPECT_FALSE(server.start(options, &failure));
        EXPECT_NE(failure.find(bad.failure), std::string::npos) << failure;
    }
}

namespace {

// status is the exit code, or -1 when the process did not exit normally.
struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ostringstream buffer;
    buffer << std::ifstream(path, std::ios::binary).rdbuf();
    return buffer.str();
}

// Runs zapri with this test's own constant arguments, for commands that end by themselves.
CommandResult runZapri(const std::string& arguments)
{
    // The directory name includes the process id, so test processes running at the same time do
    // not share output files.
    auto directory = std::filesystem::temp_directory_path() / ("zapri-server-command-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // Only the executable and the file paths are quoted. The arguments go to the shell as they
    // are, so only constant arguments are passed in. Input comes from /dev/null, so a command that
    // reads stdin cannot block.
    std::string command = std::string("'") + ZAPRI_EXECUTABLE + "' " + arguments + " </dev/null >'" + (directory / "out").string() + "' 2>'" + (directory / "err").string() + "'";
    int status = std::system(command.c_str());
    CommandResult result { WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(directory / "out"), readFile(directory / "err") };
    std::filesystem::remove_all(directory);
    return result;
}

} // namespace

TEST(ServerCommand, BadArgumentsPrintTheUsage)
{
    // The cases are a missing value, a non-number, a port above 65535, a negative port, an unknown
    // option and a stray positional argument. Each must print the usage on stderr and exit with 2.
    for (const char* arguments : { "server --port", "server --port x", "server --port 65536", "server --port -1", "server --bogus", "server 8080" }) {
        SCOPED_TRACE(arguments);
        auto result = runZapri(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("usage: zapri server"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    auto help = runZapri("server --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: zapri server"), std::string::npos);
    // The top-level help lists the server command with its port option.
    EXPECT_NE(runZapri("--help").out.find("server [--port N]"), std::string::npos);
}

// Failures at run time, as opposed to bad arguments, exit with 1: a port already in use and an ads
// directory that does not exist.
TEST(ServerCommand, FailingToBindExitsWithOne)
{
    ReferenceAdServer taken;
    ASSERT_TRUE(taken.start({}));
    auto result = runZapri("server --port " + std::to_string(taken.port()));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("zapri server: cannot listen on 127.0.0.1:" + std::to_string(taken.port())), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    auto missing = runZapri("server --ads /nonexistent-zapri-ads-directory");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot list the ads directory"), std::string::npos) << missing.err;
}

TEST(ServerCommand, ServesInTheForegroundUntilASignal)
{
    for (int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signal);
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // In the child, stdout goes to the pipe's write end. _exit(127) runs only if execl fails.
        if (!child) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            ::close(output[1]);
            ::execl(ZAPRI_EXECUTABLE, "zapri", "server", "--port", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        // The first line tells the port; the pipe ends if the server dies.
        std::string line;
        char byte;
        pollfd readable { output[0], POLLIN, 0 };
        // The loop reads one byte at a time until a newline, a 200-byte cap, end of file when the
        // server dies, or 20 seconds with nothing to read.
        for (int count = 0; count < 200 && ::poll(&readable, 1, 20000) == 1 && ::read(output[0], &byte, 1) == 1 && byte != '\n'; ++count)
            line += byte;
        const std::string prefix = "zapri server: listening on http://127.0.0.1:";
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        // The base URL is whatever follows "listening on " in that line.
        std::string base = line.substr(std::string("zapri server: listening on ").size());

        HTTPClient client;
        auto ad = client.get(base + "/ad_source.php?s=test&f=jsonp");
        EXPECT_EQ(ad.status, 200);
        // The jsonp_url in the ad must be built from the base URL that the server announced.
        EXPECT_EQ(decodeObject(ad.body)->objectForKey<platform::String>("jsonp_url")->utf8().rfind(base + "/jsonp/click", 0), 0u);

        ::kill(child, signal);
        // Wait for the exit, within a bound (a guard, not a measurement).
        int status = 0;
        pid_t exited = 0;
        // The loop polls for up to 2000 × 10 ms, that is 20 seconds.
        for (int round = 0; round < 2000 && !exited; ++round) {
            exited = ::waitpid(child, &status, WNOHANG);
            if (!exited)
                ::usleep(10000);
        }
        // On time-out the child is killed and reaped, so that no server process is left running.
        if (exited != child) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(output[0]);
            FAIL() << "zapri server did not stop on signal " << signal;
        }
        EXPECT_TRUE(WIFEXITED(status));
        // Exit status 0 on either signal means the server stopped cleanly.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ::close(output[0]);
    }
}
