// Which files a version map describes (the launcher's own, a game installation, any
// folder) and writing the maps of a release folder: the launcher's files
// ("launcher_version_map.txt") and the "dependence" folder ("dependence_version_map.txt").
// Files that cannot be read are left out; hashing runs on every core (folder_hasher.h).
// Called from any one thread at a time.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "update/version_map.h"

namespace vht {

// Every file below `base`/`folder` ("" = `base` itself) relative to `base`: a folder's
// files first, in file-system order, then its sub-folders, skipping those named in `skip`.
std::vector<std::string> RelativeFilesBelow(const std::string& base, const std::string& folder,
                                            const std::set<std::string>& skip = {});
// The map of every file below `base`/`folder`, keyed relative to `base`.
VersionMap HashFolder(const std::string& base, const std::string& folder);

// The launcher's files: its executable, the resource pack, the four fonts and the
// browser runtime below "cef".
std::vector<std::string> LauncherFiles(const std::string& base);
// The files of a game installation: everything below `gameFolder` except the folders
// "save", "update", "exception" and "cef_temp" at any depth.
std::vector<std::string> GameFiles(const std::string& gameFolder);

// The version text written into a map: "1.0.0" when empty.
std::string VersionOrDefault(const std::string& version);
bool WriteLauncherVersionMap(const std::string& base, const std::string& version);
bool WriteDependenceVersionMap(const std::string& base, const std::string& version);

}  // namespace vht
