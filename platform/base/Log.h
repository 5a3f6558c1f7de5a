// The platform log: one line per message on standard error. Control
// characters are escaped, so text from outside can never split a line or
// forge another. Tests capture the lines with LogCapture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

void log(std::string_view message);

// The message as it is written: control characters as \n, \r, \t or \xHH.
std::string escapeForLog(std::string_view message);

// While one exists, log lines go to it instead of standard error.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;

private:
    friend void log(std::string_view);
    LogCapture* m_previous;
    std::vector<std::string> m_lines;
};

} // namespace platform
