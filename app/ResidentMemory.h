// The resident memory of the demo and of the processes it started (WebKit's
// web and network processes, and the sandbox launchers between them), read
// from /proc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jestbox {

struct ProcessMemory {
    long pid { 0 };
    // The kernel's name of the process (at most 15 characters).
    std::string name;
    size_t residentBytes { 0 };
};

// What a descendant of the demo is, for the report.
enum class ChildKind {
    WebProcess,
    NetworkProcess,
    Other,
};

ChildKind childKind(const ProcessMemory&);

struct ResidentMemory {
    ProcessMemory demo;
    std::vector<ProcessMemory> children;

    size_t childrenBytes(ChildKind) const;
    size_t childrenCount(ChildKind) const;
    size_t totalBytes() const;
};

// The resident set sizes (VmRSS) of this process and of every process
// below it now.
ResidentMemory residentMemory();

// One line: the demo, the web processes, the network process, the other
// helpers and the sum, in MB (10^6 bytes).
std::string describe(const ResidentMemory&);

} // namespace jestbox
