// Start-up of the demo application: from spawning the process to its first
// splash frame drawn on the headless screen (the process exits right after
// it). Peers in the same run: the bare cost of starting a process
// (/bin/true), and the build step that draws the splash picture itself
// with Cairo and Pango and writes it (plus the sound) as files.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path scratchDirectory()
{
    static std::filesystem::path directory = [] {
        auto path = std::filesystem::temp_directory_path() / ("zapri-startup-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        // The demo keeps its settings and cache under the XDG directories.
        ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        return path;
    }();
    return directory;
}

void runProcess(benchmark::State& state, std::vector<std::string> arguments)
{
    scratchDirectory();
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ)) {
            state.SkipWithError("cannot start the program");
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void JestboxFirstSplashFrame(benchmark::State& state)
{
    // Port 9 (discard) refuses at once: the first ad request fails in the
    // background, as it would on a machine without a network.
    runProcess(state, { JESTBOX_EXECUTABLE, "--quit-after-first-frame", "--ad-network", "http://127.0.0.1:9" });
}

void PeerProcessStart(benchmark::State& state)
{
    runProcess(state, { "/bin/true" });
}

void PeerDrawSplashPictureToFile(benchmark::State& state)
{
    runProcess(state, { JESTBOX_MAKE_RESOURCES, (scratchDirectory() / "resources").string() });
}

BENCHMARK(JestboxFirstSplashFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(PeerProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(PeerDrawSplashPictureToFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchDirectory());
    return 0;
}
