// Runs the real zapri executable on files in a temporary directory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zapri::testing {

struct ToolResult {
    int status;
    std::string out;
    std::string err;

    // Standard error, one entry per line.
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> lines;
        std::istringstream stream(err);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }
};

class ZapriToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_directory = std::filesystem::temp_directory_path() / ("zapri-tool-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override { std::filesystem::remove_all(m_directory); }

    std::filesystem::path write(const std::string& name, std::string_view bytes)
    {
        std::filesystem::path path = m_directory / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    static std::string read(const std::filesystem::path& path)
    {
        std::ostringstream buffer;
        buffer << std::ifstream(path, std::ios::binary).rdbuf();
        return buffer.str();
    }
    // The width and height that a PNG file's header gives, or zeros when the
    // file is not a PNG.
    static std::pair<uint32_t, uint32_t> pngSize(const std::filesystem::path& path)
    {
        std::string bytes = read(path);
        if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") || bytes.compare(12, 4, "IHDR"))
            return { 0, 0 };
        auto number = [&](size_t at) {
            return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        };
        return { number(16), number(20) };
    }
    // arguments are the test's own constant words and paths in its directory
    ToolResult run(const std::string& arguments, const std::string& input = {})
    {
        std::filesystem::path in = write("stdin", input);
        std::string command = std::string("'") + ZAPRI_EXECUTABLE + "' " + arguments + " <'" + in.string() + "' >'" + (m_directory / "out").string() + "' 2>'"
            + (m_directory / "err").string() + "'";
        int status = std::system(command.c_str());
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(m_directory / "out"), read(m_directory / "err") };
    }

    std::filesystem::path m_directory;
};

} // namespace zapri::testing
