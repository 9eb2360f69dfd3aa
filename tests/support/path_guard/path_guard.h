// A forwarding Env for tests that refuses every change to the file system (opening for
// writing, truncate, rename, unlink, a new folder) outside the folders the test allowed — its
// temporary folders, which hold the launcher and game folders — and reports each
// refusal to the handler the test set: a gtest failure, or the fuzzer's trap. A value
// from a server that escapes its folder then fails the test instead of writing beside
// it. Any thread may call it; its folder list is behind one lock.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/env.h"

namespace vht::test {

class PathGuard : public Env {
 public:
  using Refusal = std::function<void(const std::string& what)>;
  PathGuard(Env* target, Refusal onRefusal);

  // The folder and everything below it may change (a lexically normal absolute path).
  void Allow(const std::string& folder);
  void Disallow(const std::string& folder);
  // Whether `path` lies in an allowed folder; relative paths count from the working
  // folder, "." and ".." are resolved by name.
  bool Allows(const std::string& path) const;

  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override { return target_->Read(fd, buffer, size); }
  ssize_t Write(int fd, const void* data, size_t size) override { return target_->Write(fd, data, size); }
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override {
    return target_->ReadAt(fd, buffer, size, offset);
  }
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override {
    return target_->WriteAt(fd, data, size, offset);
  }
  off_t Seek(int fd, off_t offset, int whence) override { return target_->Seek(fd, offset, whence); }
  bool Truncate(const std::string& path, off_t size) override;
  bool Stat(int fd, struct stat* out) override { return target_->Stat(fd, out); }
  bool ChangeMode(int fd, mode_t mode) override { return target_->ChangeMode(fd, mode); }
  bool SyncData(int fd) override { return target_->SyncData(fd); }
  bool StartWriteBack(int fd, off_t offset, off_t size) override {
    return target_->StartWriteBack(fd, offset, size);
  }
  bool Close(int fd) override { return target_->Close(fd); }
  bool Rename(const std::string& from, const std::string& to) override;
  bool Unlink(const std::string& path) override;
  bool MakeDirectory(const std::string& path, mode_t mode) override;
  bool SyncDirectory(const std::string& path) override { return target_->SyncDirectory(path); }
  bool FileSystemStats(const std::string& path, struct statvfs* out) override {
    return target_->FileSystemStats(path, out);
  }

 private:
  // False (errno EACCES) after reporting, when `path` is outside every allowed folder.
  bool Admits(const char* call, const std::string& path) const;

  Env* const target_;
  const Refusal onRefusal_;
  mutable std::mutex mutex_;
  std::vector<std::string> allowed_;
};

// The guard of this test process, when one was installed (InstallPathGuard); TempDir
// allows its folder there for its lifetime.
PathGuard* InstalledPathGuard();
// Makes a guard the default Env for the rest of the process, with `onRefusal` as its
// handler. Call before any thread starts.
void InstallPathGuard(PathGuard::Refusal onRefusal);
// A folder a test fixture made (a temporary folder, a server's root) may change while
// the fixture lives; both do nothing without an installed guard.
void AllowFixtureFolder(const std::string& folder);
void ForgetFixtureFolder(const std::string& folder);

}  // namespace vht::test
