// The apply list "apply_list.txt" in the update folder: a game update being applied —
// into which game folder, from which installed version to which remote version — and
// the files already in place. It is written before the first file moves, so a run cut
// short anywhere in the apply leaves it behind, and the next check hashes the files
// the apply may have touched instead of trusting the installed map. Worker thread.
#pragma once

#include <string>
#include <vector>

namespace vht {

inline constexpr char kApplyListFile[] = "apply_list.txt";

struct ApplyList {
  std::string version;                // the remote version being applied
  std::vector<std::string> fileList;  // relative paths, in the order they were applied
  std::string gamePath;               // the game folder it applies to
  std::string baseVersion;            // the installed version it applies over ("" for an install)

  // Whether the list describes an apply of `version` over `baseVersion` into `gamePath`.
  bool Describes(const std::string& folder, const std::string& base, const std::string& target) const;
};

// True when "version" is a string and "fileList" an array; the list then holds the
// array's strings that are safe relative paths (a refused entry fails the read).
// "gamePath" and "baseVersion" are read when they are strings (lists written before
// they existed have neither, and describe no apply).
bool ReadApplyList(const std::string& path, ApplyList* list);
// Written whenever the version is non-empty; replaces the file atomically and durably.
bool WriteApplyList(const std::string& path, const ApplyList& list);

}  // namespace vht
