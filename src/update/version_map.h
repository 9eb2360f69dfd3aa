// Version maps: every file of an installation with its MD5 digest and size, plus the
// installation's version under the special key "version". The same text format
// serves local maps, the server's maps and patch lists. The game-version strings they
// carry are context/game_version.h's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "context/game_version.h"

namespace vht {

struct VersionEntry {
  std::string md5;   // 32 lowercase hex digits; the version string for "version"
  int64_t size = 0;  // bytes; 0 when absent

  bool operator==(const VersionEntry&) const = default;
};

// Relative path ("/"-separated) → entry, ordered by byte-wise comparison of keys.
using VersionMap = std::map<std::string, VersionEntry>;

inline constexpr char kVersionKey[] = "version";

// Parses either layout: {"list": {path: {"md5", "size"}}, "version": v} or the flat
// {path: {"md5", "size"}, "version": {"md5": v}}. False for empty text, a JSON error
// (its text in `error`), a path that would leave its folder, a size that is negative
// or above 1 TiB, or a version that is not a version text. Members that are not
// objects are skipped.
bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error);
bool LoadVersionMap(const std::string& path, VersionMap* map, std::string* error);
// The written layout: "list" and "version", one tab of indentation, keys in order.
std::string FormatVersionMap(const VersionMap& files, const std::string& version);
bool WriteVersionMap(const std::string& path, const VersionMap& files, const std::string& version);
// The servers' layout: the entries at the top level and "version" as {"md5": v,
// "size": 0}, so that a reader looking for the "md5" of "version" finds it. One tab of
// indentation, keys in order.
std::string FormatServerVersionMap(const VersionMap& files, const std::string& version);

// A version as it may name a folder, a file or a record: 1 to 64 letters, digits,
// '.', '_' and '-', beginning with a letter or a digit ("1_0_2", "2.0.1-beta"; never
// "..", "a/b" or ""). Versions from a server are checked with it where they enter.
bool IsVersionText(const std::string& version);

// The md5 of the "version" entry, or empty.
std::string VersionOf(const VersionMap& map);
// The top-level "version" of a map file (a string, or an object's "md5") when it is a
// version text, else `fallback`.
std::string ReadMapVersion(const std::string& path, const std::string& fallback);

// Fills `update` with the remote entries that are missing locally or whose md5
// differs (sizes are not compared) and appends the local paths the remote map lacks
// to `deletions`. An empty local map takes every remote entry. "version" never ends
// up in `update`. `local` is consumed.
void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap* update,
                     std::vector<std::string>* deletions);

}  // namespace vht
