// The stand-in game's core, shared by its headless run and its window: it holds the
// game's instance lock, owns the endpoint "_VHT_GAME_.<pid>", records its argument
// vector, announces itself to the launcher, asks for the pre-download status and keeps
// what the launcher answers. Frames arrive on the endpoint's thread; the status is
// behind the object's mutex, and the listener is called under it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/instance_lock.h"
#include "platform/message_endpoint.h"

namespace vht::stand_in {

// Taken from the environment, because the launcher gives the game a fixed argument
// vector: VHT_GAME_RECORD (where the argument record goes; default TARN.args.json
// beside the executable), VHT_GAME_EXIT_AFTER_MS (exit after that many milliseconds;
// default: run until SIGTERM, SIGINT or the window closes), VHT_GAME_BALLOON (send a
// balloon request with this text after the announcement).
struct StandInOptions {
  std::string recordPath;
  int64_t exitAfterMs = -1;
  std::string balloonText;
};
StandInOptions OptionsFromEnvironment();

// Exit codes besides 0.
inline constexpr int kExitGameRunning = 3;  // another instance holds the lock
inline constexpr int kExitNoEndpoint = 4;   // the endpoint or the record could not be made

class StandInGame {
 public:
  // Called after every change of the shown status; `raise` when the launcher asked the
  // window to come to the front.
  using Listener = std::function<void(bool raise)>;

  explicit StandInGame(StandInOptions options);

  // Takes the lock, opens the endpoint, writes the record and talks to the launcher;
  // 0, or the exit code to end with.
  int Start(int argc, char** argv);
  void SetListener(Listener listener);

  // The installed version (the "version" of version_map.txt beside the executable).
  const std::string& version() const { return version_; }
  const StandInOptions& options() const { return options_; }
  // The pre-download status as told by the launcher, for the window's label.
  std::string StatusText() const;

 private:
  bool WriteRecord(int argc, char** argv) const;
  void TalkToLauncher() const;
  void OnFrame(const platform::Frame& frame);
  // Keeps a pre-download answer (caller holds mutex_); false for any other frame.
  bool RememberStatus(const platform::Frame& frame);

  const StandInOptions options_;
  const std::string version_;
  const pid_t pid_;

  mutable std::mutex mutex_;
  int64_t state_ = -1;  // -1 until the launcher told it
  uint64_t totalBytes_ = 0;
  int64_t doneBytes_ = 0;
  uint64_t secondsLeft_ = 0;
  int64_t bytesPerSecond_ = 0;
  Listener listener_;

  std::unique_ptr<platform::InstanceLock> lock_;
  std::unique_ptr<platform::MessageEndpoint> endpoint_;  // last: stops delivering first
};

// One line on standard output, flushed at once (tests and the demo read it as it comes).
void Say(const std::string& line);

}  // namespace vht::stand_in
