// Writing version maps for a release folder: the launcher's own files
// ("launcher_version_map.txt"), the "dependence" folder
// ("dependence_version_map.txt"), and the map of any folder for publishers.
// Files that cannot be read are left out; digests are streamed.
#pragma once

#include <string>
#include <vector>

#include "update/version_map.h"

namespace vht {

// Every file below `base`/`folder` ("" = `base` itself), relative to `base`.
std::vector<std::string> RelativeFilesBelow(const std::string& base, const std::string& folder);
// Digest and size of each existing file in `paths` (relative to `base`), keyed by
// the relative path.
VersionMap HashFiles(const std::string& base, const std::vector<std::string>& paths);
// Every file below `base`/`folder`, keyed relative to `base` ("" = `base` itself).
VersionMap HashFolder(const std::string& base, const std::string& folder);

// The launcher's files: its executable, the resource pack, the four fonts and the
// browser runtime below "cef".
std::vector<std::string> LauncherFiles(const std::string& base);

// The version text written into a map: "1.0.0" when empty.
std::string VersionOrDefault(const std::string& version);
bool WriteLauncherVersionMap(const std::string& base, const std::string& version);
bool WriteDependenceVersionMap(const std::string& base, const std::string& version);

}  // namespace vht
