#include "system/update_lists.h"

#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/relative_path.h"
#include "platform/user_folders.h"

namespace vht::system {
namespace {

// The names of a list file; false when it is missing, unreadable or not an array. An
// entry that is not a string reads as an empty name, which the callers refuse like a
// name that would leave the update folder, so the list stays for the next start.
bool ReadList(const std::string& path, std::vector<std::string>* names) {
  Json::Value root;
  if (!ReadJsonFile(path, &root) || !root.isArray()) return false;
  for (const auto& item : root) names->push_back(item.isString() ? item.asString() : std::string());
  return true;
}

// Whether the listed file `name` may move: a safe name whose file `accepts` takes. A file
// it refuses goes, so that no later start installs it.
bool MayMove(const UpdateListFolders& folders, const std::string& name, const std::string& source) {
  if (!IsSafeRelativePath(name)) return false;
  if (!folders.accepts || folders.accepts(name, source)) return true;
  RemoveFile(source);
  return false;
}

// A run cut short after it moved `name` and removed its source: the target is already
// what `accepts` wants.
bool AlreadyMoved(const UpdateListFolders& folders, const std::string& name, const std::string& source) {
  const std::string target = JoinPath(folders.launcherFolder, name);
  return folders.accepts && IsSafeRelativePath(name) && !FileExists(source) && folders.accepts(name, target);
}

}  // namespace

bool ApplyBrowserRuntimeUpdate(const UpdateListFolders& folders) {
  std::string list = JoinPath(folders.updateFolder, kBrowserRuntimeListFile);
  std::vector<std::string> names;
  if (!ReadList(list, &names)) return false;
  bool allMoved = true;
  for (const auto& name : names) {
    std::string source = JoinPath(folders.updateFolder, name);
    if (AlreadyMoved(folders, name, source)) continue;
    if (!MayMove(folders, name, source)) {
      allMoved = false;
      continue;
    }
    std::string target = JoinPath(folders.launcherFolder, name);
    CreateParentFolders(target);
    if (CopyFileOver(source, target)) {
      RemoveFile(source);
    } else {
      allMoved = false;
    }
  }
  if (allMoved) RemoveFile(list);
  return allMoved;
}

bool ApplyFontUpdate(const UpdateListFolders& folders) {
  std::string list = JoinPath(folders.updateFolder, kFontListFile);
  std::vector<std::string> names;
  if (!ReadList(list, &names)) return false;
  std::string fontFolder = folders.fontFolder.empty() ? platform::UserFontFolder() : folders.fontFolder;
  CreateDirectoryTree(fontFolder);
  bool allInstalled = true;
  for (const auto& name : names) {
    std::string source = JoinPath(folders.updateFolder, name);
    if (AlreadyMoved(folders, name, source)) continue;
    if (!MayMove(folders, name, source) || !CopyFileOver(source, JoinPath(fontFolder, BaseName(name)))) {
      allInstalled = false;
      continue;
    }
    if (CopyFileOver(source, JoinPath(folders.launcherFolder, name))) RemoveFile(source);
  }
  if (allInstalled) RemoveFile(list);
  return allInstalled;
}

bool WriteUpdateList(const std::string& path, const std::vector<std::string>& names) {
  Json::Value list(Json::arrayValue);
  for (const std::string& name : names) list.append(name);
  return WriteJsonFile(path, list);
}

}  // namespace vht::system
