/*
 * Walks a tree with lstat and readdir into a path-keyed map of TreeEntry, then compares two such
 * maps. Record stores each path before descending into it, so a skipped folder appears while its
 * contents do not. ChangesSince first walks the newer map for created and changed paths, then the
 * older map for removed ones, each group in path order.
 */
#include "support/tree_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace vht::test {
namespace {

char KindOf(mode_t mode) {
  if (S_ISREG(mode)) return 'f';
  if (S_ISDIR(mode)) return 'd';
  if (S_ISLNK(mode)) return 'l';
  return 'o';
}

void Record(const std::string& path, const std::vector<std::string>& skipped,
            std::map<std::string, TreeEntry>* entries) {
  struct stat st {};
  // A path that cannot be stat'ed, for example one removed after readdir listed it, is left out.
  if (::lstat(path.c_str(), &st) != 0) return;
  // Only the permission bits (07777) are kept. The time is seconds times 1e9 plus nanoseconds, so
  // 5 s and 20 ns give 5000000020.
  TreeEntry entry{KindOf(st.st_mode), static_cast<int64_t>(st.st_size), st.st_mode & 07777,
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  // A folder's own size and time follow its entries, which are compared one by one.
  if (entry.kind == 'd') entry.size = entry.mtimeNs = 0;
  (*entries)[path] = entry;
  if (entry.kind != 'd' || std::find(skipped.begin(), skipped.end(), path) != skipped.end()) return;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return;
  // readdir returns entries in no fixed order, but the map sorts them by path, so the order does
  // not show in the snapshot.
  while (const dirent* item = ::readdir(folder)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") Record(path + "/" + name, skipped, entries);
  }
  ::closedir(folder);
}

std::string Difference(const TreeEntry& was, const TreeEntry& now) {
  std::string what;
  auto add = [&what](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
  if (was.kind != now.kind) add(std::string("kind ") + was.kind + " -> " + now.kind);
  if (was.size != now.size) add("size " + std::to_string(was.size) + " -> " + std::to_string(now.size));
  if (was.mode != now.mode) add("mode " + std::to_string(was.mode) + " -> " + std::to_string(now.mode));
  if (was.mtimeNs != now.mtimeNs) add("modified");
  return what;
}

}  // namespace

TreeSnapshot TreeSnapshot::Take(const std::string& root, const std::vector<std::string>& skipped) {
  TreeSnapshot snapshot;
  Record(root, skipped, &snapshot.entries_);
  return snapshot;
}

std::vector<std::string> TreeSnapshot::ChangesSince(const TreeSnapshot& before) const {
  std::vector<std::string> lines;
  for (const auto& [path, entry] : entries_) {
    auto was = before.entries_.find(path);
    if (was == before.entries_.end()) {
      lines.push_back("created " + path);
    } else if (!(was->second == entry)) {
      // Difference names only the fields that differ. A file that grew from 3 to 7 bytes and was
      // rewritten reads "(size 3 -> 7, modified)".
      lines.push_back("changed " + path + " (" + Difference(was->second, entry) + ")");
    }
  }
  for (const auto& [path, entry] : before.entries_) {
    if (!entries_.count(path)) lines.push_back("removed " + path);
  }
  return lines;
}

}  // namespace vht::test
