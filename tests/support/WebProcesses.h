// Counting WebKit's web processes, to see that pages really go.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace platform::test {

// WebKit's web processes started by this one (through its sandbox
// launcher, when there is one).
inline size_t webProcessCount()
{
    auto parentAndName = [](long pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string ignored, name, state;
        long parent = 0;
        stat >> ignored >> name >> state >> parent;
        return std::make_pair(parent, name);
    };
    size_t count = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> directory { opendir("/proc"), closedir };
    while (dirent* entry = readdir(directory.get())) {
        long pid = std::atol(entry->d_name);
        if (pid <= 0 || parentAndName(pid).second.find("WebKitWeb") == std::string::npos)
            continue;
        for (long ancestor = parentAndName(pid).first; ancestor > 1; ancestor = parentAndName(ancestor).first) {
            if (ancestor == long(getpid())) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace platform::test
