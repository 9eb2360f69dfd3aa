// Helpers for tests that run the stand-in game: where the build put TARN.exe, a copy
// of it in a game folder, and bounded waits for its record and its output lines. Used
// by the test's own thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

namespace vht::test {

// $VHT_BUILD_DIR/bin/TARN.exe.
std::string StandInGamePath();
// Copies TARN.exe into `folder` (created as needed); returns the copy's path.
std::string InstallStandInGame(const std::string& folder);

// Polls `done` until it holds or 10 s have passed; says whether it held.
bool WaitUntil(const std::function<bool()>& done);
// Waits for the argument record at `path` and reads it.
bool WaitForStandInRecord(const std::string& path, Json::Value* record);
// Waits until the text file at `path` holds `line` as a whole line.
bool WaitForLine(const std::string& path, const std::string& line);

}  // namespace vht::test
