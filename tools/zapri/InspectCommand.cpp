/*
 * Handles the inspect subcommand; whatever its arguments, it returns status 2.
 */
#include "tools/zapri/Commands.h"

namespace zapri::tools {

int runInspectCommand(const std::vector<std::string>&)
{
    return 2;
}

} // namespace zapri::tools
