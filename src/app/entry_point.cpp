#include "app/entry_point.h"

#include <unistd.h>

#include <cstdio>

#include "app/command_line.h"
#include "base/file_util.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "platform/desktop_entry.h"
#include "platform/instance_lock.h"
#include "platform/message_endpoint.h"
#include "platform/user_folders.h"
#include "update/self_replacement.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

// A second start wakes the first instance's main window, if it has one yet, and ends.
int WakeFirstInstance() {
  platform::SendFrame(kLauncherInstanceName, {kMsgShowMainWindow, 0, 0, {}});
  return 0;
}

// The replace mode, and then the application menu's entry follows the launcher to the
// place it was copied to.
int ReplaceAndFollow(const std::string& source, const std::string& target, const std::string& relaunch) {
  const int code = RunReplaceMode(source, target, relaunch);
  if (!target.empty()) platform::MoveDesktopEntry(target[0] == '/' ? target : ExecutableFolder() + "/" + target);
  return code;
}

}  // namespace

int RunLauncher(int argc, char** argv, InteractiveRun runInteractive) {
  if (::chdir(ExecutableFolder().c_str()) != 0) return 0;
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc), &Overrides());
  switch (line.mode) {
    case RunMode::kReplace:
      return ReplaceAndFollow(line.arguments[0], line.arguments[1], line.arguments[2]);
    case RunMode::kUninstallDesktop:
      return platform::RemoveDesktopEntry() ? 0 : 1;
    case RunMode::kMakeVersion:
      WriteLauncherVersionMap(".", line.arguments[0]);
      return 0;
    case RunMode::kMakeDependenceVersion:
      WriteDependenceVersionMap(".", line.arguments[0]);
      return 0;
    case RunMode::kNormal:
      break;
  }
  // The lock stays held until the process ends.
  static std::unique_ptr<platform::InstanceLock> instance =
      platform::InstanceLock::TryAcquire(kLauncherInstanceName);
  if (!instance) {
    if (platform::RuntimeFolder().empty()) {
      std::fputs("launcher: the per-user runtime folder is not private; not starting\n", stderr);
      return 0;
    }
    return WakeFirstInstance();
  }
  runInteractive();
  return 0;
}

}  // namespace vht
