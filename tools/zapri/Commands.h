// The subcommands of the zapri command-line tool.
#pragma once

#include <string>
#include <vector>

namespace zapri::tools {

// zapri json [--any] FILE|-
int runJsonCommand(const std::vector<std::string>& arguments);

// zapri server [--port N] [--host ADDRESS] [--ads DIR]
int runServerCommand(const std::vector<std::string>& arguments);

// zapri preview MARKUP.json [--assets DIR] [--size WxH] [--at SECONDS,...] [--tap X,Y@T]... --out DIR
int runPreviewCommand(const std::vector<std::string>& arguments);

// zapri inspect REPLY.json
int runInspectCommand(const std::vector<std::string>& arguments);

} // namespace zapri::tools
