/*
 * Writes escaped log lines to standard error, or to the innermost LogCapture, under one lock that
 * also guards the chain of captures.
 */
#include "platform/base/Log.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {
std::mutex logLock;
LogCapture* currentCapture = nullptr;
} // namespace

std::string escapeForLog(std::string_view message)
{
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through unchanged, so UTF-8 text survives; only control bytes
        // and DEL are escaped.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char buffer[8];
            // Other control bytes become hex, for example 0x1B as \x1B.
            std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
            out += buffer;
        }
        }
    }
    return out;
}

void log(std::string_view message)
{
    std::string line = escapeForLog(message);
    std::lock_guard lock(logLock);
    if (currentCapture) {
        currentCapture->m_lines.push_back(std::move(line));
        return;
    }
    line += '\n';
    // One write per line, so lines from several threads never interleave.
    for (size_t written = 0; written < line.size();) {
        ssize_t result = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        // On an error or a zero-byte write, the rest of the line is dropped.
        if (result <= 0)
            break;
        written += size_t(result);
    }
}

LogCapture::LogCapture()
{
    std::lock_guard lock(logLock);
    // Captures nest: the newest one takes the lines, and the destructor restores the previous one,
    // so captures must end in reverse order.
    m_previous = currentCapture;
    currentCapture = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(logLock);
    currentCapture = m_previous;
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(logLock);
    return m_lines;
}

} // namespace platform
