// The launcher's command line: the windowless tool modes, the replace mode, and the
// run-wide overrides of a normal run. Keywords match exactly and case-sensitively,
// and only with their exact argument count; anything else is a normal run.
#pragma once

#include <string>
#include <vector>

#include "context/run_overrides.h"

namespace vht {

enum class RunMode {
  kNormal,                // interactive run
  kReplace,               // self-replacement: source, target, relaunch
  kMakeVersion,           // write launcher_version_map.txt
  kMakeDependenceVersion,  // write dependence_version_map.txt
  kUninstallDesktop       // remove the application-menu entry and its icons
};

struct CommandLine {
  RunMode mode = RunMode::kNormal;
  std::vector<std::string> arguments;  // the mode's arguments, without the keyword
};

// `argv` includes argument 0. Overrides of a normal run are stored in `overrides`.
CommandLine ParseCommandLine(const std::vector<std::string>& argv, RunOverrides* overrides);

}  // namespace vht
