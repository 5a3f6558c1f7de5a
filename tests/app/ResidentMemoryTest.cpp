// The demo's memory report reads real processes: this one and the ones it
// started, grandchildren included.
#include "app/ResidentMemory.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jestbox;

extern char** environ;

namespace {

// A shell command line in a process group of its own, ended with all its
// processes when the test is.
class Child {
public:
    // The script runs under /bin/sh -c. A process group of 0 makes the shell the leader of a new
    // group whose id equals its pid, so kill(-pid) later reaches the shell and every process it
    // started.
    explicit Child(const char* script)
    {
        const char* arguments[] = { "/bin/sh", "-c", script, nullptr };
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        // posix_spawn returns 0 on success; any other value leaves m_started false.
        m_started = posix_spawn(&m_pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(arguments), environ) == 0;
        posix_spawnattr_destroy(&attributes);
    }
    ~Child()
    {
        // With no spawned process there is no group to signal or child to wait for.
        if (!m_started)
            return;
        ::kill(-m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }
    bool started() const { return m_started; }

private:
    pid_t m_pid { 0 };
    bool m_started { false };
};

size_t countNamed(const ResidentMemory& memory, const std::string& name)
{
    // Only children with the given name and nonzero resident bytes are counted.
    return size_t(std::count_if(memory.children.begin(), memory.children.end(), [&](auto& child) { return child.name == name && child.residentBytes > 0; }));
}

} // namespace

TEST(ResidentMemoryTest, CountsThisProcessAndEveryProcessBelowIt)
{
    // A shell that waits for a sleep of its own: a child and a grandchild.
    Child child("sleep 30 & wait");
    ASSERT_TRUE(child.started());
    ResidentMemory memory;
    // Polls up to 200 times at 10 ms (about 2 seconds) until the sleep shows up, since the shell
    // starts it asynchronously.
    for (int attempt = 0; attempt < 200; ++attempt) {
        memory = residentMemory();
        if (countNamed(memory, "sleep") == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(memory.demo.pid, long(::getpid()));
    EXPECT_GT(memory.demo.residentBytes, 0u);
    // Each of the two processes appears exactly once, with nonzero memory.
    EXPECT_EQ(countNamed(memory, "sh"), 1u);
    EXPECT_EQ(countNamed(memory, "sleep"), 1u);
    size_t sum = memory.demo.residentBytes;
    for (auto& process : memory.children)
        sum += process.residentBytes;
    EXPECT_EQ(memory.totalBytes(), sum);
    // Neither sh nor sleep is a WebKit process, so every child is Other and web processes show 0
    // bytes.
    EXPECT_EQ(memory.childrenCount(ChildKind::Other), memory.children.size());
    EXPECT_EQ(memory.childrenBytes(ChildKind::WebProcess), 0u);
    EXPECT_NE(describe(memory).find("web processes 0 0.0 MB"), std::string::npos) << describe(memory);
}

TEST(ResidentMemoryTest, TellsWebKitProcessesByTheirNames)
{
    struct Case {
        const char* name;
        ChildKind kind;
    };
    // Names are given as 15-character short names; a GPU process is classed as Other, like bwrap
    // and xdg-dbus-proxy.
    const Case cases[] = {
        { "WebKitWebProces", ChildKind::WebProcess },
        { "WebKitNetworkPr", ChildKind::NetworkProcess },
        { "bwrap", ChildKind::Other },
        { "xdg-dbus-proxy", ChildKind::Other },
        { "WebKitGPUProces", ChildKind::Other },
    };
    for (auto& test : cases)
        EXPECT_EQ(childKind({ 1, test.name, 0 }), test.kind) << test.name;
}
