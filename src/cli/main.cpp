// vhtctl: a headless command-line client on the launcher's core.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "command.h"

namespace vht::vhtctl {
namespace {

struct Registered {
  const char* usage;
  const char* exits;
  CommandFn run;
};

// A function-local static means the map is built on first use, so command objects constructed
// during static initialization in other files can register into it; std::map keeps the names
// sorted for the listing.
std::map<std::string, Registered>& Commands() {
  static std::map<std::string, Registered> commands;
  return commands;
}

void PrintCommandList(FILE* out) {
  std::fputs("usage: vhtctl <command> [arguments]\n       vhtctl <command> --help\n       vhtctl --version\n"
             "commands:\n",
             out);
  // Each command's usage string begins with its own name, so this prints one line per command in
  // name order.
  for (const auto& [name, command] : Commands()) std::fprintf(out, "  %s\n", command.usage);
}

int Usage() {
  PrintCommandList(stderr);
  return kExitUsage;
}

int Help() {
  PrintCommandList(stdout);
  std::fputs("exit codes: 0 success, 1 failure, 2 bad usage, 130 stopped by a signal; "
             "\"vhtctl <command> --help\" lists a command's own\n",
             stdout);
  return 0;
}

int CommandHelp(const Registered& command) {
  std::printf("usage: vhtctl %s\nexit codes:\n%s", command.usage, command.exits);
  return 0;
}

int Version() {
  std::printf("vhtctl %s\n", VHTCTL_VERSION);
  return 0;
}

}  // namespace

VhtctlCommand::VhtctlCommand(const char* name, const char* usage, const char* exits, CommandFn run) {
  // A second command registered under the same name replaces the first.
  Commands()[name] = Registered{usage, exits, run};
}

bool HasFlag(const Args& args, const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); }

}  // namespace vht::vhtctl

int main(int argc, char** argv) {
  using namespace vht::vhtctl;
  // With no command name, the list goes to stderr with the bad-usage exit code, 2.
  if (argc < 2) return Usage();
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") return Help();
  if (first == "--version") return Version();
  auto it = Commands().find(first);
  if (it == Commands().end()) return Usage();
  const Args args(argv + 2, argv + argc);
  // A --help anywhere among a command's arguments wins over running it, even where it stands as an
  // option's value, as in "--home --help".
  if (HasFlag(args, "--help") || HasFlag(args, "-h")) return CommandHelp(it->second);
  return it->second.run(args);
}
