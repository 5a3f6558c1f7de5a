// zapri: tools around the ad client.
#include "tools/zapri/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes the fixed help text to the given stream: stdout when help is asked for, stderr when the
// command line is wrong.
void printUsage(std::FILE* to)
{
    std::fputs("usage: zapri <command> [arguments]\n"
               "\n"
               "commands:\n"
               "  json [--any] FILE|-   decode a file (or standard input) as the ad client decodes\n"
               "                        a reply and print it re-encoded on one line\n"
               "  server [--port N] [--host ADDRESS] [--ads DIR]\n"
               "                        run the reference ad network until interrupted\n"
               "  preview MARKUP.json [--assets DIR] [--size WxH] [--at SECONDS,...] [--tap X,Y@T]... --out DIR\n"
               "                        build a flex ad's markup as the ad client does and write\n"
               "                        frames, a contact sheet and the click data of the taps\n"
               "  inspect REPLY.json    show what the ad client makes of an ad reply\n",
        to);
}

} // namespace

int main(int argc, char** argv)
{
    // With no command word, usage goes to stderr and the exit status is 2, the same status an
    // unknown command gets.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    // Help is recognized only as the first argument; it prints to stdout and exits with 0.
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        printUsage(stdout);
        return 0;
    }
    // Holds the arguments after the command word; it is empty when only the command is given.
    std::vector<std::string> arguments(argv + 2, argv + argc);
    // Command names are matched exactly and case-sensitively, and each command's own exit status
    // is returned unchanged.
    if (!std::strcmp(argv[1], "json"))
        return zapri::tools::runJsonCommand(arguments);
    if (!std::strcmp(argv[1], "server"))
        return zapri::tools::runServerCommand(arguments);
    if (!std::strcmp(argv[1], "preview"))
        return zapri::tools::runPreviewCommand(arguments);
    if (!std::strcmp(argv[1], "inspect"))
        return zapri::tools::runInspectCommand(arguments);
    // Any word that matches no command name ends here: it is echoed with the usage text on stderr,
    // and the exit status is 2.
    std::fprintf(stderr, "zapri: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
