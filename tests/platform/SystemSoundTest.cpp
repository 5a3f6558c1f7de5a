#include "platform/system/SystemSound.h"
#include "platform/system/FileSystem.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {
// A 10 ms silent mono 8 kHz 8-bit WAV file.
std::string silentWave()
{
    std::string data(80, char(0x80));
    auto le32 = [](uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    auto le16 = [](uint16_t v) { return std::string { char(v), char(v >> 8) }; };
    return "RIFF" + le32(36 + uint32_t(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8) + "data" + le32(uint32_t(data.size())) + data;
}
} // namespace

TEST(SystemSound, EachPlayStartsTheSoundAndMissingFilesPlayNothing)
{
    auto directory = std::filesystem::temp_directory_path() / ("zapri-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::string path = (directory / "dee.wav").string();
    ASSERT_TRUE(writeFile(path, silentWave()));

    std::vector<std::string> played;
    SystemSound::setPlayObserverForTesting([&](const std::string& file) { played.push_back(file); });
    auto sound = SystemSound::create(path);
    EXPECT_NE(sound, 0u);
    SystemSound::play(sound);
    SystemSound::play(sound);
    SystemSound::play(sound);
    EXPECT_EQ(played, (std::vector<std::string>(3, path)));
    EXPECT_EQ(SystemSound::create((directory / "missing.wav").string()), 0u);
    SystemSound::play(0);
    SystemSound::dispose(sound);
    SystemSound::play(sound);
    EXPECT_EQ(played.size(), 3u);

    // Through the real sound system: without a device it returns at once.
    // In a child process that leaves with _exit: the sound system loads its
    // driver with dlopen, and the driver's thread-local storage upsets the
    // leak checker's scan at exit in sanitizer builds.
    SystemSound::setPlayObserverForTesting(nullptr);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (!child) {
        auto real = SystemSound::create(path);
        SystemSound::play(real);
        SystemSound::dispose(real);
        _exit(real ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove_all(directory);
}
