#include "update/version_map.h"

#include <algorithm>
#include <array>
#include <charconv>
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

namespace {

using GameVersion = std::array<int64_t, 3>;

bool ParseGameVersion(const std::string& text, GameVersion* version) {
  size_t start = 0;
  for (int field = 0; field < 3; ++field) {
    size_t end = field < 2 ? text.find('_', start) : text.size();
    if (end == std::string::npos || end == start) return false;
    auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, (*version)[field]);
    if (ec != std::errc() || ptr != text.data() + end || (*version)[field] < 0) return false;
    start = end + 1;
  }
  return true;
}

// Orders by the first field, then the third, then the second.
int CompareFields(const GameVersion& a, const GameVersion& b) {
  for (int field : {0, 2, 1}) {
    if (a[field] != b[field]) return a[field] < b[field] ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool IsGameVersion(const std::string& version) {
  GameVersion unused;
  return ParseGameVersion(version, &unused);
}

std::string FormatGameVersion(const std::string& version) {
  GameVersion v;
  if (!ParseGameVersion(version, &v)) return version;
  int64_t f1 = v[0];
  std::string out;
  if (f1 > 1000000) {
    out += std::to_string(f1 / 1000000) + ".";
    f1 %= 1000000;
  }
  for (int64_t group : {10000, 100}) {
    if (f1 <= group) {
      out += "0.";
    } else {
      out += std::to_string(f1 / group) + ".";
      f1 %= group;
    }
  }
  out += std::to_string(f1) + "." + std::to_string(v[2]) + "." + std::to_string(v[1]);
  return out;
}

int32_t CompareGameVersions(const std::string& candidate, const std::string& local,
                            const std::string& remote) {
  if (candidate.empty()) return 0;
  if (local.empty()) return -1;
  GameVersion c, l, r;
  if (!ParseGameVersion(candidate, &c)) return -2;
  if (!ParseGameVersion(local, &l)) return -3;
  if (!remote.empty()) {
    if (!ParseGameVersion(remote, &r)) return -4;
    if (r != l) {
      int order = CompareFields(c, r);
      if (order < 0) return -7;
      if (order > 0) return -5;
    }
  }
  return CompareFields(c, l) > 0 ? 1 : -6;
}

}  // namespace vht
