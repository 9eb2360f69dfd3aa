#include "update/version_map.h"

#include <algorithm>
#include <cstdio>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/relative_path.h"

namespace vht {

namespace {

// No file of a game is a TiB; a larger or negative size is a broken or hostile map.
constexpr int64_t kMaxEntrySize = int64_t{1} << 40;

// A refused path as its error text shows it: control characters are written as JSON
// escapes, since a NUL would end the text wherever it is shown and hide the rest.
std::string Printable(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    out += escape;
  }
  return out;
}

// A map's version, when it has one, names folders and records: anything but a version
// text refuses the whole map.
bool AcceptsVersion(const Json::Value& version, VersionMap* map, std::string* error) {
  if (!version.isString() || version.asString().empty() || IsVersionText(version.asString())) return true;
  map->clear();
  if (error) *error = "refused version " + Printable(version.asString());
  return false;
}

}  // namespace

bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error) {
  if (text.empty()) {
    if (error) *error = "empty version map";
    return false;
  }
  Json::Value root;
  if (!ParseJson(text, &root, error)) return false;
  map->clear();
  // A flat map may hold a file named "list" at the top: its entry carries a string "md5",
  // which the "list" member of the other layout never does.
  const bool listLayout = root.isObject() && root["list"].isObject() && !root["list"]["md5"].isString();
  const Json::Value& list = listLayout ? root["list"] : root;
  if (listLayout && !AcceptsVersion(root[kVersionKey], map, error)) return false;
  if (!list.isObject()) return true;
  for (auto it = list.begin(); it != list.end(); ++it) {
    const Json::Value& member = *it;
    if (!member.isObject()) continue;
    std::string path = it.name();
    if (path == kVersionKey && !AcceptsVersion(member["md5"], map, error)) return false;
    if (path != kVersionKey && !IsSafeRelativePath(path)) {
      map->clear();
      if (error) *error = "refused path outside the installation: " + Printable(path);
      return false;
    }
    VersionEntry entry;
    if (member["md5"].isString()) entry.md5 = member["md5"].asString();
    if (member["size"].isInt64()) entry.size = member["size"].asInt64();
    if (entry.size < 0 || entry.size > kMaxEntrySize) {
      map->clear();
      if (error) *error = "refused size " + std::to_string(entry.size) + " of " + path;
      return false;
    }
    (*map)[path] = std::move(entry);
  }
  return true;
}

bool LoadVersionMap(const std::string& path, VersionMap* map, std::string* error) {
  map->clear();
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return ParseVersionMap(text, map, error);
}

namespace {

Json::Value EntryObject(const VersionEntry& entry) {
  Json::Value item(Json::objectValue);
  item["md5"] = entry.md5;
  item["size"] = Json::Int64(entry.size);
  return item;
}

}  // namespace

std::string FormatVersionMap(const VersionMap& files, const std::string& version) {
  Json::Value root(Json::objectValue);
  Json::Value& list = root["list"] = Json::Value(Json::objectValue);
  for (const auto& [path, entry] : files) list[path] = EntryObject(entry);
  root[kVersionKey] = version;
  return WriteJson(root);
}

std::string FormatServerVersionMap(const VersionMap& files, const std::string& version) {
  Json::Value root(Json::objectValue);
  for (const auto& [path, entry] : files) root[path] = EntryObject(entry);
  root[kVersionKey] = EntryObject(VersionEntry{version, 0});
  return WriteJson(root);
}

bool WriteVersionMap(const std::string& path, const VersionMap& files, const std::string& version) {
  return WriteFileAtomic(path, FormatVersionMap(files, version));
}

std::string VersionOf(const VersionMap& map) {
  auto it = map.find(kVersionKey);
  return it == map.end() ? std::string() : it->second.md5;
}

bool IsVersionText(const std::string& version) {
  constexpr size_t kLongest = 64;
  auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (version.empty() || version.size() > kLongest || !alnum(version[0])) return false;
  return std::all_of(version.begin(), version.end(),
                     [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::string ReadMapVersion(const std::string& path, const std::string& fallback) {
  Json::Value root;
  if (!ReadJsonFile(path, &root) || !root.isObject()) return fallback;
  const Json::Value& version = root[kVersionKey];
  std::string text;
  if (version.isString()) text = version.asString();
  if (version.isObject() && version["md5"].isString()) text = version["md5"].asString();
  return IsVersionText(text) ? text : fallback;
}

void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap* update,
                     std::vector<std::string>* deletions) {
  update->clear();
  if (local.empty()) {
    *update = remote;
  } else {
    for (const auto& [path, entry] : remote) {
      auto it = local.find(path);
      if (it == local.end() || it->second.md5 != entry.md5) (*update)[path] = entry;
      if (it != local.end()) local.erase(it);
    }
    for (const auto& [path, entry] : local) deletions->push_back(path);
  }
  update->erase(kVersionKey);
}

}  // namespace vht
