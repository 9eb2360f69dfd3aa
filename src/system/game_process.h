// Starting the game and asking whether it runs. The game holds the per-user lock
// "_Tarn_Instance_" while it runs; the launcher only probes it and keeps no record of
// the processes it started. Free functions without shared state, callable from any
// thread (the pipeline starts the game on the worker).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vht::system {

inline constexpr char kGameInstanceLock[] = "_Tarn_Instance_";
inline constexpr char kGameExecutableName[] = "TARN.exe";
// The game allows one instance; its only slot is 0.
inline constexpr int32_t kGameInstanceLimit = 1;

// True when a game instance holds a slot.
bool IsGameRunning();
// Appends every free slot to `slots`; returns the number of running instances.
int32_t CollectFreeGameSlots(std::vector<int32_t>* slots);

struct GameLaunch {
  std::string gamePath;          // the game folder as stored; also the working folder
  std::string firstArgument;     // digest of the game's version map; empty gives "empty"
  std::string localGameVersion;  // F1_F2_F3; empty or from F1 = 10077 on, the platform tail follows
  std::string platformWord = "win";
  int32_t slot = 0;
  std::string windowsRunner;  // runs a Windows build of the game (e.g. "wine"); may be empty
};

// The game folder joined with "TARN.exe".
std::string GameExecutablePath(const std::string& gamePath);
// The arguments after the executable: the first argument, then for versions from
// 10077_x_y on, and when the version is empty, the platform word and "<slot>|<limit>".
std::vector<std::string> GameArguments(const GameLaunch& launch);

enum GameStartCode : int32_t {
  kGameStarted = 0,
  kGameSlotUnused = 1,       // a slot other than 0: nothing is started
  kGameNeedsRunner = -1,     // a Windows executable and no WindowsRunner set
  kGameStartFailed = -2,     // the executable or the runner could not be started
};

struct GameStartResult {
  int32_t code = kGameStarted;
  std::string text;  // empty on success
  int64_t pid = -1;
};

// Starts the game executable of `launch.gamePath` with GameArguments, in that folder
// (ours when it is empty). A Windows executable (it starts with "MZ") runs through the
// runner; a native one runs directly. The caller does not wait: the process is reaped
// in the background when it ends.
GameStartResult StartGame(const GameLaunch& launch);

}  // namespace vht::system
