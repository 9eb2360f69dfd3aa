#include "system/game_process.h"

#include <charconv>
#include <string_view>

#include "base/file_util.h"
#include "platform/instance_lock.h"
#include "platform/process.h"

namespace vht::system {
namespace {

// Game builds from 10077 on read the platform word and their slot after the first argument.
constexpr uint64_t kFirstVersionWithPlatformTail = 10077;

std::vector<std::string_view> SplitAtUnderscores(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = text.find('_', start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Whether `version` is F1_F2_F3 with F1 a decimal number of at least 10077. A first part
// that is not purely decimal digits counts as an older build; a game whose map names no
// version counts as a current one, since only a version that is there is looked at.
bool ExpectsPlatformTail(const std::string& version) {
  if (version.empty()) return true;
  std::vector<std::string_view> parts = SplitAtUnderscores(version);
  if (parts.size() != 3 || parts[0].empty()) return false;
  uint64_t build = 0;
  auto [end, error] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), build);
  if (end != parts[0].data() + parts[0].size()) return false;
  return error == std::errc::result_out_of_range ||
         (error == std::errc() && build >= kFirstVersionWithPlatformTail);
}

}  // namespace

bool IsGameRunning() { return platform::InstanceLock::IsHeld(kGameInstanceLock); }

int32_t CollectFreeGameSlots(std::vector<int32_t>* slots) {
  int32_t running = 0;
  for (int32_t slot = 0; slot < kGameInstanceLimit; ++slot) {
    // The game's lock name does not depend on the slot.
    if (IsGameRunning()) {
      ++running;
    } else {
      slots->push_back(slot);
    }
  }
  return running;
}

std::string GameExecutablePath(const std::string& gamePath) {
  return JoinPath(gamePath, kGameExecutableName);
}

std::vector<std::string> GameArguments(const GameLaunch& launch) {
  std::vector<std::string> arguments{launch.firstArgument.empty() ? "empty" : launch.firstArgument};
  if (ExpectsPlatformTail(launch.localGameVersion)) {
    arguments.push_back(launch.platformWord);
    arguments.push_back(std::to_string(launch.slot) + "|" + std::to_string(kGameInstanceLimit));
  }
  return arguments;
}

GameStartResult StartGame(const GameLaunch& launch) {
  GameStartResult result;
  if (launch.slot != 0) {
    result.code = kGameSlotUnused;
    return result;
  }
  std::string executable = GameExecutablePath(launch.gamePath);
  bool windowsBuild = platform::IsWindowsExecutable(executable);
  if (windowsBuild && launch.windowsRunner.empty()) {
    result.code = kGameNeedsRunner;
    result.text = executable +
                  " is a Windows program: set \"WindowsRunner\" in save/setting.json (for "
                  "example \"wine\") to start it.";
    return result;
  }
  // Downloads and patches install the game's files without execute bits.
  if (!windowsBuild) platform::AllowExecution(executable);
  platform::ProcessOptions options;
  options.workingDirectory = launch.gamePath;
  options.windowsRunner = launch.windowsRunner;
  std::string error;
  result.pid = platform::StartProcess(executable, GameArguments(launch), options, &error);
  if (result.pid < 0) {
    result.code = kGameStartFailed;
    std::string runner = windowsBuild ? " through " + launch.windowsRunner : "";
    result.text = "Could not start " + executable + runner + ": " + error;
    return result;
  }
  platform::ReapWhenExited(result.pid);
  return result;
}

}  // namespace vht::system
