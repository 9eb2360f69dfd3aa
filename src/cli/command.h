// vhtctl's subcommands. Each command_<name>.cpp registers itself with a static
// VhtctlCommand; main() dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

namespace vht::vhtctl {

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

struct VhtctlCommand {
  VhtctlCommand(const char* name, const char* usage, CommandFn run);
};

}  // namespace vht::vhtctl
