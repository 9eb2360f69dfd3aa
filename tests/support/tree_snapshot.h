// What a file tree looks like at one moment — every path below a root with its kind,
// size, permission bits and modification time — so that a test can show every entry a
// run created, removed or changed outside the folders it may write. Taken and compared
// on the test's own thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vht::test {

struct TreeEntry {
  char kind = 'f';  // 'f' file, 'd' folder, 'l' link, 'o' anything else
  int64_t size = 0;
  mode_t mode = 0;
  int64_t mtimeNs = 0;
  bool operator==(const TreeEntry&) const = default;
};

class TreeSnapshot {
 public:
  // Records `root` and everything below it without following links, except the
  // entries below the paths in `skipped` (those paths themselves are recorded).
  static TreeSnapshot Take(const std::string& root, const std::vector<std::string>& skipped = {});

  // One line per path that appeared, vanished or changed since `before`:
  // "created <path>", "removed <path>", "changed <path> (<what>)".
  std::vector<std::string> ChangesSince(const TreeSnapshot& before) const;
  size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, TreeEntry> entries_;
};

}  // namespace vht::test
