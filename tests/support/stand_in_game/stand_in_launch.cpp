#include "support/stand_in_game/stand_in_launch.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"

namespace vht::test {

std::string StandInGamePath() {
  // Without VHT_BUILD_DIR, the relative path build/bin/TARN.exe is resolved against the current
  // working folder.
  const char* build = std::getenv("VHT_BUILD_DIR");
  return JoinPath(build != nullptr ? build : "build", "bin/TARN.exe");
}

std::string InstallStandInGame(const std::string& folder) {
  CreateDirectoryTree(folder);
  std::string copy = JoinPath(folder, "TARN.exe");
  CopyFileOver(StandInGamePath(), copy);
  return copy;
}

bool WaitUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // done is checked before each deadline test, so a condition that holds at once returns true
  // without sleeping.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool WaitForStandInRecord(const std::string& path, Json::Value* record) {
  // The record is renamed into place whole, so a readable file is a complete one.
  return WaitUntil([&] { return ReadJsonFile(path, record); });
}

bool WaitForLine(const std::string& path, const std::string& line) {
  return WaitUntil([&] {
    std::string text;
    // The leading "\n" lets the first line match; the trailing one skips an unfinished last line
    // and prefixes such as "ready x" inside "ready x version y".
    return ReadWholeFile(path, &text) && ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  });
}

}  // namespace vht::test
