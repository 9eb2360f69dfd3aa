// vhtctl's subcommands. Each command_<name>.cpp registers itself with a static
// VhtctlCommand, with its usage line and the exit codes it uses; main() dispatches on
// the first argument and answers --help, -h and --version itself.
#pragma once

#include <string>
#include <vector>

namespace vht::vhtctl {

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

// Exit codes the commands share; each command's help lists those it uses.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 130;

struct VhtctlCommand {
  // `exits`: one line per exit code, "<code>  <meaning>".
  VhtctlCommand(const char* name, const char* usage, const char* exits, CommandFn run);
};

// Whether `args` hold `flag` (such as "--json") anywhere.
bool HasFlag(const Args& args, const char* flag);

}  // namespace vht::vhtctl
