#include "support/stand_in_game/stand_in_game.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "system/game_balloon.h"
#include "system/game_process.h"
#include "system/game_windows.h"

namespace vht::stand_in {
namespace {

// An unset variable and an empty one both give "", which every caller treats as "not given".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The "version" of the installed map: a string, or the "md5" of an object (the server's
// flat form); "unknown" without a readable map.
std::string InstalledVersion() {
  Json::Value map;
  if (!ReadJsonFile(JoinPath(ExecutableFolder(), "version_map.txt"), &map) || !map.isObject())
    return "unknown";
  const Json::Value& version = map["version"];
  std::string text;
  // The plain string form wins; otherwise an object's "md5" is used.
  if (version.isString()) return version.asString();
  if (TakeString(version, "md5", &text)) return text;
  return "unknown";
}

}  // namespace

// A static mutex keeps lines from the endpoint thread and the main thread whole; each line is
// written and flushed in one step.
void Say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

StandInOptions OptionsFromEnvironment() {
  StandInOptions options;
  options.recordPath = Environment("VHT_GAME_RECORD");
  if (options.recordPath.empty()) options.recordPath = JoinPath(ExecutableFolder(), "TARN.args.json");
  std::string exitAfter = Environment("VHT_GAME_EXIT_AFTER_MS");
  // strtoll gives 0 for text that is not a number, which means exit at once; "2500" waits 2.5 s,
  // and any negative value runs until a stop signal.
  if (!exitAfter.empty()) options.exitAfterMs = std::strtoll(exitAfter.c_str(), nullptr, 10);
  options.balloonText = Environment("VHT_GAME_BALLOON");
  return options;
}

StandInGame::StandInGame(StandInOptions options)
    : options_(std::move(options)), version_(InstalledVersion()), pid_(::getpid()) {}

int StandInGame::Start(int argc, char** argv) {
  // The lock comes first, so a second instance exits with 3 before it opens an endpoint or
  // overwrites the record.
  lock_ = platform::InstanceLock::TryAcquire(system::kGameInstanceLock);
  if (!lock_) {
    Say("refused: the game is already running");
    return kExitGameRunning;
  }
  std::string name = system::GameEndpointName(pid_);
  // The endpoint is open before the launcher is told, so its answers to the three asks have
  // somewhere to arrive.
  endpoint_ = platform::MessageEndpoint::Listen(
      name, [this](const platform::Frame& frame) { OnFrame(frame); });
  // If the endpoint fails, WriteRecord is not tried; either failure ends with exit code 4.
  if (!endpoint_ || !WriteRecord(argc, argv)) {
    Say("failed: no endpoint " + name + " or no record at " + options_.recordPath);
    return kExitNoEndpoint;
  }
  Say("ready " + name + " version " + version_);
  TalkToLauncher();
  return 0;
}

bool StandInGame::WriteRecord(int argc, char** argv) const {
  Json::Value record;
  // argv[0] is recorded too; with argc 0 the "argv" member is never created.
  for (int i = 0; i < argc; ++i) record["argv"].append(argv[i]);
  std::error_code error;
  // The error_code form does not throw: on failure the path is empty and the record holds "".
  record["workingDirectory"] = std::filesystem::current_path(error).string();
  record["pid"] = static_cast<Json::Int64>(pid_);
  return WriteJsonFile(options_.recordPath, record);
}

void StandInGame::TalkToLauncher() const {
  // All four frames go in one call; the hello carries the game's pid, and the three asks carry
  // nothing.
  bool told = platform::SendFrames(kLauncherInstanceName, {{kMsgGameHello, 0, pid_, {}},
                                                       {kMsgGameAskPreDownloadState, 0, 0, {}},
                                                       {kMsgGameAskPreDownloadSize, 0, 0, {}},
                                                       {kMsgGameAskPreDownloadSpeed, 0, 0, {}}});
  Say(told ? std::string("announced to ") + kLauncherInstanceName
           : std::string("no launcher at ") + kLauncherInstanceName);
  // A balloon is sent only after a delivered announcement and only when VHT_GAME_BALLOON had text.
  if (!told || options_.balloonText.empty()) return;
  system::BalloonRequest balloon{"TARN", options_.balloonText, "", static_cast<uint64_t>(pid_)};
  bool sent = platform::SendFrame(
      kLauncherInstanceName, {kMsgBalloonRequest, 0, 0, system::EncodeBalloonRequest(balloon)});
  Say(sent ? "balloon sent" : "balloon not delivered");
}

void StandInGame::SetListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void StandInGame::OnFrame(const platform::Frame& frame) {
  // A ping is answered without touching the status or the listener.
  if (frame.message == kMsgGamePing) {
    // Answered outside the lock: a send may wait on a busy launcher.
    bool answered = platform::SendFrame(kLauncherInstanceName, {kMsgGamePing, 0, 0, {}});
    Say(answered ? "ping answered" : "ping not answered");
    return;
  }
  bool raise = frame.message == kMsgRaiseGameWindow;
  std::lock_guard lock(mutex_);
  // A raise frame leaves the status alone but still notifies the listener with true; unknown
  // frames return before the listener is called.
  if (raise) {
    Say("raise");
  } else if (!RememberStatus(frame)) {
    Say("ignored " + std::to_string(frame.message));
    return;
  }
  // Called while mutex_ is held, and std::mutex is not recursive. A listener must therefore not
  // call StatusText directly; the window queues its refresh for that reason.
  if (listener_) listener_(raise);
}

bool StandInGame::RememberStatus(const platform::Frame& frame) {
  std::string w = std::to_string(frame.wParam), l = std::to_string(frame.lParam);
  switch (frame.message) {
    case kMsgPreDownloadState:
      // A size frame with wParam 1000 and lParam 250 shows as "250 of 1000 bytes".
      state_ = frame.lParam;
      Say("pre-download state " + l);
      return true;
    case kMsgPreDownloadSize:
      totalBytes_ = frame.wParam;
      doneBytes_ = frame.lParam;
      Say("pre-download size " + w + " " + l);
      return true;
    case kMsgPreDownloadSpeed:
      secondsLeft_ = frame.wParam;
      bytesPerSecond_ = frame.lParam;
      Say("pre-download speed " + w + " " + l);
      return true;
    default:
      return false;
  }
}

std::string StandInGame::StatusText() const {
  std::lock_guard lock(mutex_);
  // Only a state frame clears this; size or speed frames alone do not.
  if (state_ < 0) return "Pre-download: not told yet";
  // With state 2, 250 of 1000 bytes, 30 s and 25 B/s this gives "Pre-download: state 2, 250 of
  // 1000 bytes, 30 s left at 25 B/s".
  return "Pre-download: state " + std::to_string(state_) + ", " + std::to_string(doneBytes_) +
         " of " + std::to_string(totalBytes_) + " bytes, " + std::to_string(secondsLeft_) +
         " s left at " + std::to_string(bytesPerSecond_) + " B/s";
}

}  // namespace vht::stand_in
