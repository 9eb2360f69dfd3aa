// Stand-in game releases for publishing and update tests and the demo: release n is a
// small folder (about 2 MiB) whose bytes depend only on n. Between release n and n + 1:
//   changed    TARN.exe (a trailer naming the release), TARN_Data/globalgamemanagers,
//              TARN_Data/level0, TARN_Data/sharedassets0.assets (grows),
//              TARN_Data/Resources/unity_default_resources (the aliased file)
//   unchanged  "TARN_Data/StreamingAssets/intro movie.bytes", the nested
//              TARN_Data/Plugins/x86_64/lib_burst_generated.so, the empty TARN_Data/empty.txt
//   removed    TARN_Data/release<n>.notes          added  TARN_Data/release<n+1>.notes
// Changes are a few KiB each, so patches stay small. Used on the caller's thread.
#pragma once

#include <string>

namespace vht::test {

// "1_0_<n>": later releases are newer game versions.
std::string FixtureGameVersion(int release);

// Writes release `release` (1 or more) into `folder`, which should be missing or empty
// (files of another release left there would stay). TARN.exe is a copy of
// `gameExecutable` (the stand-in game) when that file exists, else a placeholder; either
// way followed by the release's trailer. False when a file cannot be written.
bool WriteGameRelease(const std::string& folder, int release, const std::string& gameExecutable);

}  // namespace vht::test
