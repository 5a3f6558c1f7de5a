// zapri json: decodes bytes exactly as the ad client decodes a reply.
//
// Exit status: 0 decoded (the value is printed re-encoded on one line, or
// nothing when the document holds no value), 1 did not decode (one line
// "<domain> <code> <description>" on standard error), 2 bad usage or an
// unreadable file, 3 decoded but cannot be written back as JSON (a number
// too large for a double, such as 1e400, decodes to infinity, which has no
// JSON text; one line "zapri json: decoded, but cannot be written back:
// <reason>" on standard error, nothing on standard output).
#include "tools/zapri/Commands.h"

#include "platform/base/Exception.h"
#include "platform/base/Log.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace zapri::tools {

namespace {

constexpr const char* usage = "usage: zapri json [--any] FILE|-\n"
                              "exit status: 0 decoded and printed, 1 does not decode, 2 bad usage or unreadable file,\n"
                              "             3 decodes but cannot be written back as JSON (such as 1e400, infinity)\n";

std::optional<std::string> readAll(const std::string& path, std::string& failure)
{
    bool standardInput = path == "-";
    int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string name = standardInput ? "standard input" : "'" + path + "'";
    if (fd < 0) {
        failure = "cannot open " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            failure = "cannot read " + name + ": " + std::strerror(errno);
            bytes.clear();
            break;
        }
        if (!count)
            break;
        bytes.append(buffer, size_t(count));
    }
    if (!standardInput)
        ::close(fd);
    if (!failure.empty())
        return std::nullopt;
    return bytes;
}

} // namespace

int runJsonCommand(const std::vector<std::string>& arguments)
{
    bool any = false;
    std::optional<std::string> path;
    for (auto& argument : arguments) {
        if (argument == "--any")
            any = true;
        else if (!path && (argument == "-" || argument.empty() || argument[0] != '-'))
            path = argument;
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!path) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string failure;
    auto bytes = readAll(*path, failure);
    if (!bytes) {
        std::fprintf(stderr, "zapri json: %s\n", failure.c_str());
        return 2;
    }

    platform::RefPtr<platform::Data> data = platform::Data::create(*bytes);
    platform::RefPtr<platform::Error> error;
    platform::RefPtr<platform::Value> value;
    auto deserializer = json::CJSONDeserializer::deserializer();
    if (any)
        value = deserializer.deserialize(data, &error);
    else
        value = deserializer.deserializeAsDictionary(data, &error);

    if (error) {
        std::string line = std::string(error->domain().utf8()) + " " + std::to_string(error->code()) + " "
            + error->localizedDescription();
        std::fprintf(stderr, "%s\n", platform::escapeForLog(line).c_str());
        return 1;
    }
    if (!value)
        return 0;
    std::string text;
    try {
        json::CJSONSerializer::appendObject(text, *value);
    } catch (const platform::Exception& exception) {
        std::fprintf(stderr, "zapri json: decoded, but cannot be written back: %s\n", platform::escapeForLog(exception.reason()).c_str());
        return 3;
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) ? 2 : 0;
}

} // namespace zapri::tools
