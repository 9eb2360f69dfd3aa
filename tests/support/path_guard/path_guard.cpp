/*
 * Forwards every Env call to the target Env. Calls that change the file system must first pass
 * Admits, which normalises the path and matches it against the allowed folders under one mutex. A
 * refused call reports to the handler, sets EACCES and never reaches the target. One guard per
 * process sits in `installed`, and the fixture helpers do nothing until InstallPathGuard has set
 * it.
 */
#include "support/path_guard/path_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace vht::test {
namespace {

PathGuard* installed = nullptr;

// Relative paths are joined to the current folder and normalised by name only; symlinks are not
// followed. The trailing slash is then stripped except for "/". With working folder /tmp/t,
// "a/../b/" becomes "/tmp/t/b".
std::string Normal(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::current_path() / p;
  std::string normal = p.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The prefix must end at a '/' boundary, so "/tmp/ab" is not below "/tmp/a".
bool Below(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

PathGuard::PathGuard(Env* target, Refusal onRefusal) : target_(target), onRefusal_(std::move(onRefusal)) {}

void PathGuard::Allow(const std::string& folder) {
  std::lock_guard lock(mutex_);
  allowed_.push_back(Normal(folder));
}

void PathGuard::Disallow(const std::string& folder) {
  std::lock_guard lock(mutex_);
  // Only the first equal entry is removed, so a folder allowed twice stays allowed until it has
  // been disallowed twice.
  auto it = std::find(allowed_.begin(), allowed_.end(), Normal(folder));
  if (it != allowed_.end()) allowed_.erase(it);
}

bool PathGuard::Allows(const std::string& path) const {
  // Normalising happens before the lock is taken, since it may query the working folder.
  const std::string normal = Normal(path);
  std::lock_guard lock(mutex_);
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const std::string& folder) { return Below(normal, folder); });
}

bool PathGuard::Admits(const char* call, const std::string& path) const {
  if (Allows(path)) return true;
  onRefusal_(std::string(call) + " outside the test's folders: " + path + " (" + Normal(path) + ")");
  errno = EACCES;
  return false;
}

int PathGuard::Open(const std::string& path, int flags, mode_t mode) {
  // Read-only opens carry none of these flags and pass unchecked.
  const bool changes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (changes && !Admits("open for writing", path)) return -1;
  return target_->Open(path, flags, mode);
}

bool PathGuard::Truncate(const std::string& path, off_t size) {
  return Admits("truncate", path) && target_->Truncate(path, size);
}

bool PathGuard::Rename(const std::string& from, const std::string& to) {
  // The destination is checked only after the source passes, so a rename reports at most one
  // refusal.
  return Admits("rename from", from) && Admits("rename to", to) && target_->Rename(from, to);
}

bool PathGuard::Unlink(const std::string& path) { return Admits("unlink", path) && target_->Unlink(path); }

// A folder that exists already changes nothing (the call fails with EEXIST): the file
// helpers make every folder of a path on the way to the one they need.
bool PathGuard::MakeDirectory(const std::string& path, mode_t mode) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(path, ignored) && !Admits("mkdir", path)) return false;
  return target_->MakeDirectory(path, mode);
}

PathGuard* InstalledPathGuard() { return installed; }

void AllowFixtureFolder(const std::string& folder) {
  if (installed != nullptr) installed->Allow(folder);
}

void ForgetFixtureFolder(const std::string& folder) {
  if (installed != nullptr) installed->Disallow(folder);
}

void InstallPathGuard(PathGuard::Refusal onRefusal) {
  // Both statics are built on the first call only, so a later call's onRefusal has no effect.
  static PathGuard guard(Env::Default(), std::move(onRefusal));
  static ScopedEnvOverride use(&guard);
  installed = &guard;
}

}  // namespace vht::test
