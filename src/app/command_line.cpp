/*
 * Turns the process arguments into a run mode with its arguments, or into setting overrides.
 * argv[1] picks the keyword, and each keyword counts only with its exact argument count;
 * "replace", for example, needs five entries and keeps the last three.
 */
#include "app/command_line.h"

namespace vht {

// An unmatched line, or a set_platform or set_language line, returns the default CommandLine.
// overrides is used only for those two keywords, and an empty value is ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& argv, RunOverrides* overrides) {
  CommandLine line;
  const std::string keyword = argv.size() > 1 ? argv[1] : std::string();
  if (argv.size() == 5 && keyword == "replace") {
    line.mode = RunMode::kReplace;
    line.arguments.assign(argv.begin() + 2, argv.end());
  } else if (argv.size() == 3 && keyword == "make_version") {
    line.mode = RunMode::kMakeVersion;
    line.arguments = {argv[2]};
  } else if (argv.size() == 3 && keyword == "make_dependence_version") {
    line.mode = RunMode::kMakeDependenceVersion;
    line.arguments = {argv[2]};
  } else if (argv.size() == 2 && keyword == "uninstall_desktop") {
    line.mode = RunMode::kUninstallDesktop;
  } else if (argv.size() == 3 && keyword == "set_platform") {
    if (!argv[2].empty()) overrides->SetPlatform(argv[2]);
  } else if ((argv.size() == 3 || argv.size() == 4) && keyword == "set_language") {
    if (!argv[2].empty()) overrides->SetLanguage(argv[2]);
    if (argv.size() == 4 && !argv[3].empty()) overrides->SetTextRendering(argv[3]);
  }
  return line;
}

}  // namespace vht
