// zapri server: runs the reference ad network in the foreground.
//
// Prints "zapri server: listening on http://HOST:PORT" on standard output
// once bound and serves until SIGINT or SIGTERM. Exit status: 0 stopped by a
// signal, 1 the server could not start, 2 bad usage.
#include "tools/zapri/Commands.h"

#include "server/ReferenceAdServer.h"

#include <charconv>
#include <cstdio>

namespace zapri::tools {

namespace {

void printServerUsage(std::FILE* to)
{
    // Takes the stream so --help prints to standard output and usage errors print to standard
    // error.
    std::fputs("usage: zapri server [--port N] [--host ADDRESS] [--ads DIR]\n"
               "  --port N        port to listen on (default 0: any free port)\n"
               "  --host ADDRESS  numeric address to listen on (default 127.0.0.1)\n"
               "  --ads DIR       serve the *.json files of DIR as the ads\n",
        to);
}

} // namespace

int runServerCommand(const std::vector<std::string>& arguments)
{
    // Flags not given keep the option defaults, and a repeated flag keeps its last value.
    server::ReferenceAdServer::Options options;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            printServerUsage(stdout);
            return 0;
        }
        bool takesValue = argument == "--port" || argument == "--host" || argument == "--ads";
        // Only these three flags are accepted, and each needs a following value. A flag given last
        // is reported as needing one.
        if (!takesValue || index + 1 >= arguments.size()) {
            std::fprintf(stderr, takesValue ? "zapri server: %s needs a value\n" : "zapri server: unknown argument '%s'\n", argument.c_str());
            printServerUsage(stderr);
            return 2;
        }
        const std::string& value = arguments[++index];
        if (argument == "--port") {
            int port = -1;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            // from_chars must consume the whole value, so "80a" and "" are rejected. Port 0 passes
            // and means any free port.
            if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                std::fprintf(stderr, "zapri server: invalid port '%s'\n", value.c_str());
                printServerUsage(stderr);
                return 2;
            }
            options.port = port;
        } else if (argument == "--host") {
            // The host is passed on without checks here, and the server reports a bad one through
            // failure.
            options.host = value;
        } else {
            options.adsDirectory = value;
        }
    }

    server::ReferenceAdServer server;
    std::string failure;
    // Blocks in this thread until the server stops. The callback runs once it is bound, with its
    // base URL.
    bool served = server.runInCurrentThread(
        options, [&server](const std::string& baseURL) {
            std::printf("zapri server: listening on %s\n", baseURL.c_str());
            // The store line appears only when the server reports a store URL.
            if (std::string store = server.storeBaseURL(); !store.empty())
                std::printf("zapri server: store at %s, affiliate links at %s\n", store.c_str(), server.affiliateBaseURL().c_str());
            // Flushed so a process reading a pipe sees the listening line at once instead of when
            // the buffer fills.
            std::fflush(stdout);
        },
        &failure);
    // A false return means the server could not start, and failure holds the reason.
    if (!served) {
        std::fprintf(stderr, "zapri server: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

} // namespace zapri::tools
