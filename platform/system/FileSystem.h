// Files and the per-user directories of the application. Paths are plain
// strings; no function here throws, failures are reported by the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The name under which the application keeps its directories: the one set
// with setApplicationName(), else the program's name, else the main
// bundle's identifier ("CFBundleIdentifier", when it can name a directory),
// else "zapri".
std::string applicationName();
void setApplicationName(std::string);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. Read
// from the environment on every call.
std::string userDataDirectory();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string userConfigDirectory();
// The application's documents: <user data>/<application name>/Documents.
// Not created here.
std::string documentsDirectory();

// The path of an entry of a directory, with exactly one '/' between them.
std::string appendingPathComponent(std::string_view directory, std::string_view name);

// Creates the directory and its missing parents; true when it exists after.
bool createDirectories(const std::string& path);
// Whether there is an entry at the path; a symbolic link is not followed.
bool fileExists(const std::string& path);
// The entry's modification time in seconds since 1970, with the sub-second
// part; nothing when there is no entry. A symbolic link is not followed.
std::optional<double> modificationDate(const std::string& path);
bool setModificationDate(const std::string& path, double secondsSince1970);

// The whole content of a regular file; nothing when it is missing,
// unreadable or a directory.
std::optional<std::string> readFile(const std::string& path);
// Creates or truncates the file and writes the bytes.
bool writeFile(const std::string& path, std::string_view bytes);
// Writes the bytes to a temporary file in the same directory, flushes it to
// disk and renames it over the path, so readers see the old content or the
// new one, never a part. The permissions of a file being replaced are kept;
// a new file is readable by its owner only.
bool writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace platform
