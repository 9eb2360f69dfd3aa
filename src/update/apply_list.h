// The apply list "apply_list.txt" in the update folder: which files of a game update
// are in place already, and for which remote version. An interrupted apply resumes from
// it without fetching those files again. Worker thread.
#pragma once

#include <string>
#include <vector>

namespace vht {

inline constexpr char kApplyListFile[] = "apply_list.txt";

struct ApplyList {
  std::string version;
  std::vector<std::string> fileList;  // relative paths, in the order they were applied
};

// True when "version" is a string and "fileList" an array; the list then holds the
// array's strings that are safe relative paths (a refused entry fails the read).
bool ReadApplyList(const std::string& path, ApplyList* list);
// Written only when both the version and the list are non-empty; replaces the file
// atomically and durably.
bool WriteApplyList(const std::string& path, const ApplyList& list);

}  // namespace vht
