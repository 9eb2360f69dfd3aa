// The file-system calls the core's writers, the downloads, the patch appliers and the
// free-space query make: open, read, write (also at an offset), seek, truncate, data
// flush, rename, unlink, mode, folders and file-system statistics. Env::Default()
// is the POSIX one; a test installs a fault-injecting Env in its place to fail a chosen
// call or to cut the power. Any thread may call an Env; the POSIX one keeps no state.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <string>

namespace vht {

// Each call behaves like its POSIX namesake: on failure it answers false (or -1) and
// leaves the reason in errno.
class Env {
 public:
  virtual ~Env() = default;

  // The Env every file helper goes through.
  static Env* Default();

  // open(2): a descriptor, or -1.
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  // read(2)/write(2): bytes moved (possibly fewer than asked), or -1.
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  // pread(2)/pwrite(2): the same at `offset`, leaving the file position alone.
  virtual ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) = 0;
  virtual ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) = 0;
  // lseek(2): the new file position, or -1.
  virtual off_t Seek(int fd, off_t offset, int whence) = 0;
  // truncate(2): the file at `path` ends after `size` bytes.
  virtual bool Truncate(const std::string& path, off_t size) = 0;
  virtual bool Stat(int fd, struct stat* out) = 0;
  // fchmod(2): the exact permission bits, whatever the umask.
  virtual bool ChangeMode(int fd, mode_t mode) = 0;
  // fdatasync(2): the file's content reaches the disk (also on a read-only descriptor).
  virtual bool SyncData(int fd) = 0;
  // sync_file_range(2) with SYNC_FILE_RANGE_WRITE: starts writing the range to the disk
  // without waiting for it; only SyncData makes it durable.
  virtual bool StartWriteBack(int fd, off_t offset, off_t size) = 0;
  // close(2): the descriptor is released even when it reports a failure.
  virtual bool Close(int fd) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Unlink(const std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path, mode_t mode) = 0;
  // Flushes a folder's entries: a rename or a new name in it survives a power cut only
  // after this.
  virtual bool SyncDirectory(const std::string& path) = 0;
  virtual bool FileSystemStats(const std::string& path, struct statvfs* out) = 0;
};

// Makes `env` the default for its lifetime and restores the previous one afterwards.
// For tests only: swapping is not safe while another thread is inside a file helper,
// so a test installs it before it starts threads and removes it after they stopped.
class ScopedEnvOverride {
 public:
  explicit ScopedEnvOverride(Env* env);
  ~ScopedEnvOverride();
  ScopedEnvOverride(const ScopedEnvOverride&) = delete;
  ScopedEnvOverride& operator=(const ScopedEnvOverride&) = delete;

 private:
  Env* previous_;
};

}  // namespace vht
