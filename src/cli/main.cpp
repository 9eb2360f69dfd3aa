// vhtctl: a headless command-line client on the launcher's core.
#include <cstdio>
#include <map>
#include <string>

#include "command.h"

namespace vht::vhtctl {
namespace {

struct Registered {
  const char* usage;
  CommandFn run;
};

std::map<std::string, Registered>& Commands() {
  static std::map<std::string, Registered> commands;
  return commands;
}

int Usage() {
  std::fputs("usage: vhtctl <command> [arguments]\n", stderr);
  for (const auto& [name, command] : Commands()) std::fprintf(stderr, "  %s\n", command.usage);
  return 2;
}

}  // namespace

VhtctlCommand::VhtctlCommand(const char* name, const char* usage, CommandFn run) {
  Commands()[name] = Registered{usage, run};
}

}  // namespace vht::vhtctl

int main(int argc, char** argv) {
  using namespace vht::vhtctl;
  if (argc < 2) return Usage();
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) return Usage();
  return it->second.run(Args(argv + 2, argv + argc));
}
