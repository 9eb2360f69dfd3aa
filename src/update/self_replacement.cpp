#include "update/self_replacement.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "context/local_files.h"
#include "base/file_util.h"
#include "platform/process.h"
#include "platform/self_delete.h"
#include "update/launcher_files.h"

namespace vht {
namespace {

constexpr int kFixedWaitMs = 4000;
// Upper bound for a caller that does not exit; the copy is attempted afterwards.
constexpr int kCallerExitTimeoutMs = 60000;

void WaitForCaller() {
  const char* caller = std::getenv(kReplacerCallerVariable);
  long pid = caller != nullptr ? std::strtol(caller, nullptr, 10) : 0;
  // A launcher this replacer relaunches must not inherit our caller.
  ::unsetenv(kReplacerCallerVariable);
  if (pid > 1) {
    platform::WaitForProcessExit(pid, kCallerExitTimeoutMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kFixedWaitMs));
  }
}

}  // namespace

bool LaunchReplacer(const std::string& base, const std::string& relaunchPath,
                    bool replaceLauncher) {
  std::string replacer = JoinPath(base, kReplacerExecutable);
  if (!CopyFileOver(JoinPath(base, kLauncherExecutable), replacer)) return false;
  std::string source, target;
  if (replaceLauncher) {
    source = JoinPath(JoinPath(base, kUpdateFolderName), kLauncherExecutable);
    target = JoinPath(base, kLauncherExecutable);
  }
  platform::ProcessOptions options;
  options.extraEnvironment = {std::string(kReplacerCallerVariable) + "=" +
                              std::to_string(::getpid())};
  return platform::StartProcess(replacer, {"replace", source, target, relaunchPath}, options) > 0;
}

bool InstallLauncher(const std::string& source, const std::string& target) {
  return CopyFileOver(source, target, 0755);
}

int RunReplaceMode(const std::string& source, const std::string& target,
                   const std::string& relaunch) {
  WaitForCaller();
  CompleteLauncherUpdate(".", source, target);
  if (!relaunch.empty()) platform::StartProcess(relaunch, {}, {});
  // Only the temporary copy removes itself: "launcher replace" typed by hand must not
  // delete the launcher.
  if (BaseName(ExecutablePath()) == kReplacerExecutable) platform::DeleteRunningExecutable();
  return 0;
}

}  // namespace vht
