#include "update/version_map_tools.h"

#include "context/local_files.h"
#include "base/file_util.h"
#include "base/md5.h"

namespace vht {

std::vector<std::string> RelativeFilesBelow(const std::string& base, const std::string& folder) {
  std::string root = folder.empty() ? base : JoinPath(base, folder);
  std::string prefix = JoinPath(base, "");
  std::vector<std::string> relative;
  for (const auto& path : ListFilesRecursive(root)) relative.push_back(path.substr(prefix.size()));
  return relative;
}

VersionMap HashFiles(const std::string& base, const std::vector<std::string>& paths) {
  VersionMap map;
  for (const auto& path : paths) {
    VersionEntry entry;
    if (Md5OfFile(JoinPath(base, path), &entry.md5, &entry.size)) map[path] = std::move(entry);
  }
  return map;
}

VersionMap HashFolder(const std::string& base, const std::string& folder) {
  return HashFiles(base, RelativeFilesBelow(base, folder));
}

std::vector<std::string> LauncherFiles(const std::string& base) {
  std::vector<std::string> files = {kLauncherExecutable, "resources.zip",
                                    "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf",
                                    "LomaN.ttf", "LomaB.ttf"};
  for (auto& path : RelativeFilesBelow(base, "cef")) files.push_back(std::move(path));
  return files;
}

std::string VersionOrDefault(const std::string& version) {
  return version.empty() ? "1.0.0" : version;
}

bool WriteLauncherVersionMap(const std::string& base, const std::string& version) {
  return WriteVersionMap(JoinPath(base, "launcher_version_map.txt"),
                         HashFiles(base, LauncherFiles(base)), VersionOrDefault(version));
}

bool WriteDependenceVersionMap(const std::string& base, const std::string& version) {
  return WriteVersionMap(JoinPath(base, "dependence_version_map.txt"),
                         HashFolder(base, "dependence"), VersionOrDefault(version));
}

}  // namespace vht
