/*
 * Gathers the resident memory of the demo and of its descendants. It reads every numeric /proc
 * entry once into a map from pid to parent, then walks each process's line of parents to keep
 * those below this process. Sizes come from each status file's VmRSS line, turned from kB into
 * bytes, and describe() sums them by kind of helper into one line.
 */
#include "app/ResidentMemory.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace jestbox {

namespace {

// One stat entry, cut down to what the walk over parents and the report need.
struct ProcessStat {
    long parent { 0 };
    std::string name;
};

// The parent and name of a process from /proc/<pid>/stat, whose name is in
// parentheses and may itself hold spaces or parentheses.
bool readStat(long pid, ProcessStat& stat)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The name runs from the first '(' to the last ')', so a name that holds ") (" still parses;
    // after it come the state and then the parent pid.
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    rest >> state >> stat.parent;
    // False when the state or the parent could not be read, and the process is then left out.
    return bool(rest);
}

size_t residentBytes(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
    }
    // A process that has gone, or one with no VmRSS line, counts as 0 bytes.
    return 0;
}

std::string megabytes(size_t bytes)
{
    char text[32];
    // Decimal megabytes with one digit: 1,263,616 bytes prints as "1.3 MB".
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

} // namespace

ChildKind childKind(const ProcessMemory& process)
{
    // The prefixes are 15 characters long, the kernel's limit for names, so a longer name that was
    // cut short still matches.
    if (process.name.rfind("WebKitWebProces", 0) == 0)
        return ChildKind::WebProcess;
    if (process.name.rfind("WebKitNetworkPr", 0) == 0)
        return ChildKind::NetworkProcess;
    return ChildKind::Other;
}

size_t ResidentMemory::childrenBytes(ChildKind kind) const
{
    size_t sum = 0;
    for (auto& child : children)
        sum += childKind(child) == kind ? child.residentBytes : 0;
    return sum;
}

size_t ResidentMemory::childrenCount(ChildKind kind) const
{
    size_t count = 0;
    for (auto& child : children)
        count += childKind(child) == kind;
    return count;
}

size_t ResidentMemory::totalBytes() const
{
    size_t sum = demo.residentBytes;
    for (auto& child : children)
        sum += child.residentBytes;
    return sum;
}

ResidentMemory residentMemory()
{
    std::map<long, ProcessStat> processes;
    std::unique_ptr<DIR, int (*)(DIR*)> directory { opendir("/proc"), closedir };
    // A failed opendir ends the loop at once; non-numeric entries and unreadable stats are
    // skipped.
    while (dirent* entry = directory ? readdir(directory.get()) : nullptr) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        ProcessStat stat;
        if (pid > 0 && !*end && readStat(pid, stat))
            processes.emplace(pid, std::move(stat));
    }

    ResidentMemory memory;
    long self = long(::getpid());
    memory.demo = { self, processes.count(self) ? processes[self].name : std::string("jestbox"), residentBytes(self) };
    for (auto& [pid, stat] : processes) {
        // A process whose line of parents reaches this one (a gone parent
        // ends the line at 0; the depth bound guards against a loop).
        long ancestor = stat.parent;
        for (int depth = 0; ancestor > 1 && ancestor != self && depth < 64; ++depth) {
            auto parent = processes.find(ancestor);
            ancestor = parent == processes.end() ? 0 : parent->second.parent;
        }
        // The walk stops at pid 1 or below, at this process, at an unknown parent or after 64
        // steps, and only reaching this process counts. For example, a web process whose parent is
        // a launcher whose parent is the demo is kept.
        if (ancestor == self)
            memory.children.push_back({ pid, stat.name, residentBytes(pid) });
    }
    return memory;
}

std::string describe(const ResidentMemory& memory)
{
    return "demo " + megabytes(memory.demo.residentBytes)
        + ", web processes " + std::to_string(memory.childrenCount(ChildKind::WebProcess)) + " " + megabytes(memory.childrenBytes(ChildKind::WebProcess))
        + ", network process " + std::to_string(memory.childrenCount(ChildKind::NetworkProcess)) + " " + megabytes(memory.childrenBytes(ChildKind::NetworkProcess))
        + ", other helpers " + std::to_string(memory.childrenCount(ChildKind::Other)) + " " + megabytes(memory.childrenBytes(ChildKind::Other))
        + ", total " + megabytes(memory.totalBytes());
}

} // namespace jestbox
