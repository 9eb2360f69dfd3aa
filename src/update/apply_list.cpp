/*
 * Reads and writes the apply list as a JSON object with the keys version, fileList, gamePath and
 * baseVersion, and refuses lists that name an unsafe path.
 */
#include "update/apply_list.h"

#include "base/json_util.h"
#include "base/relative_path.h"

namespace vht {

bool ApplyList::Describes(const std::string& folder, const std::string& base, const std::string& target) const {
  // An empty gamePath never matches, so a list read without that key describes no apply, even when
  // the folder asked about is empty.
  return !gamePath.empty() && gamePath == folder && baseVersion == base && version == target;
}

bool ReadApplyList(const std::string& path, ApplyList* list) {
  Json::Value root;
  if (!ReadJsonFile(path, &root) || !root.isObject()) return false;
  const Json::Value& version = root["version"];
  const Json::Value& files = root["fileList"];
  if (!version.isString() || !files.isArray()) return false;
  std::vector<std::string> paths;
  for (const Json::Value& item : files) {
    if (!item.isString()) continue;
    if (!IsSafeRelativePath(item.asString())) return false;
    paths.push_back(item.asString());
  }
  // Nothing in the list is touched until the whole array has passed, so a failed read leaves *list
  // as it was.
  list->version = version.asString();
  list->fileList = std::move(paths);
  list->gamePath.clear();
  list->baseVersion.clear();
  TakeString(root, "gamePath", &list->gamePath);
  TakeString(root, "baseVersion", &list->baseVersion);
  return true;
}

bool WriteApplyList(const std::string& path, const ApplyList& list) {
  if (list.version.empty()) return false;
  Json::Value root(Json::objectValue);
  root["baseVersion"] = list.baseVersion;
  Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
  for (const std::string& file : list.fileList) files.append(file);
  root["gamePath"] = list.gamePath;
  root["version"] = list.version;
  return WriteJsonFile(path, root);
}

}  // namespace vht
