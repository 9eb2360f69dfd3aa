/*
 * Answers both questions by first walking `path` up to its nearest existing ancestor, so a folder
 * an install has yet to create is measured on the file system that will hold it.
 */
#include "platform/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "base/env.h"

namespace vht::platform {
namespace {

// The absolute form of the nearest part of `path` that exists.
std::filesystem::path NearestExisting(const std::string& path) {
  std::error_code ec;
  // An empty path means the working folder; normalizing drops "." and resolves ".." parts so
  // parent_path climbs real folders.
  std::filesystem::path p = std::filesystem::absolute(path.empty() ? "." : path, ec).lexically_normal();
  while (!std::filesystem::exists(p, ec)) {
    if (!p.has_relative_path()) return {};
    p = p.parent_path();
  }
  return std::filesystem::canonical(p, ec);
}

}  // namespace

int64_t FreeDiskSpace(const std::string& path) {
  auto existing = NearestExisting(path);
  struct statvfs fs {};
  if (existing.empty() || !Env::Default()->FileSystemStats(existing, &fs)) return -1;
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

std::string MountPointOf(const std::string& path) {
  auto p = NearestExisting(path);
  if (p.empty()) return {};
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  while (p.has_relative_path()) {
    struct stat parent {};
    // Climbs while the parent is on the same device; the first folder whose parent is on another
    // device, or the root, is the mount point.
    if (::stat(p.parent_path().c_str(), &parent) != 0 || parent.st_dev != st.st_dev) break;
    p = p.parent_path();
  }
  return p.string();
}

}  // namespace vht::platform
