// The subcommands of the zapri command-line tool.
#pragma once

#include <string>
#include <vector>

namespace zapri::tools {

// zapri json [--any] FILE|-
int runJsonCommand(const std::vector<std::string>& arguments);

// zapri server [--port N] [--host ADDRESS] [--ads DIR]
int runServerCommand(const std::vector<std::string>& arguments);

} // namespace zapri::tools
