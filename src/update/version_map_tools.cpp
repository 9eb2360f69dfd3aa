/*
 * Lists the files a version map covers and hashes them. RelativeFilesBelow turns a recursive
 * listing into paths relative to a base, HashAll hashes such a list into a map, and the Write
 * functions store the launcher's or the dependence folder's map under the base, with the default
 * version when none is given.
 */
#include "update/version_map_tools.h"

#include "context/local_files.h"
#include "base/file_util.h"
#include "update/folder_hasher.h"

namespace vht {
namespace {

VersionMap HashAll(const std::string& base, const std::vector<std::string>& paths) {
  VersionMap map;
  HashFiles(base, paths, &map);
  return map;
}

}  // namespace

std::vector<std::string> RelativeFilesBelow(const std::string& base, const std::string& folder,
                                            const std::set<std::string>& skip) {
  std::string root = folder.empty() ? base : JoinPath(base, folder);
  // Each listed path starts with the base joined to an empty name, so cutting that prefix's length
  // off leaves a path relative to base, such as "cef/libcef.so".
  std::string prefix = JoinPath(base, "");
  std::vector<std::string> relative;
  for (const auto& path : ListFilesRecursive(root, skip)) relative.push_back(path.substr(prefix.size()));
  return relative;
}

VersionMap HashFolder(const std::string& base, const std::string& folder) {
  return HashAll(base, RelativeFilesBelow(base, folder));
}

std::vector<std::string> LauncherFiles(const std::string& base) {
  // These six names are listed whether or not they exist; hashing leaves out any file it cannot
  // read.
  std::vector<std::string> files = {kLauncherExecutable, kResourcePackFile,
                                    "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf",
                                    "LomaN.ttf", "LomaB.ttf"};
  for (auto& path : RelativeFilesBelow(base, "cef")) files.push_back(std::move(path));
  return files;
}

std::vector<std::string> GameFiles(const std::string& gameFolder) {
  // An empty folder lists the whole game folder.
  return RelativeFilesBelow(gameFolder, "", {"save", "update", "exception", "cef_temp"});
}

std::string VersionOrDefault(const std::string& version) {
  return version.empty() ? kDefaultVersion : version;
}

bool WriteLauncherVersionMap(const std::string& base, const std::string& version) {
  return WriteVersionMap(JoinPath(base, kLauncherMapFile),
                         HashAll(base, LauncherFiles(base)), VersionOrDefault(version));
}

bool WriteDependenceVersionMap(const std::string& base, const std::string& version) {
  return WriteVersionMap(JoinPath(base, kDependenceMapFile),
                         HashFolder(base, kDependenceFolderName), VersionOrDefault(version));
}

}  // namespace vht
