/*
 * Implements Env on POSIX by forwarding each call to its system namesake, repeating interruptible
 * ones on EINTR. Opened descriptors get O_CLOEXEC so child processes do not inherit them.
 * Env::Default gives a test's override when ScopedEnvOverride installed one; otherwise it gives a
 * single heap PosixEnv.
 */
#include "base/env.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vht {
namespace {

// Retries a call that a signal interrupted.
template <typename Call>
auto Restarting(Call call) {
  // The result has the call's own type, int or ssize_t, so `< 0` works for both; a read
  // interrupted before moving any byte returns -1 with EINTR and is issued again.
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

class PosixEnv final : public Env {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    return Restarting([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return Restarting([&] { return ::read(fd, buffer, size); });
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    return Restarting([&] { return ::write(fd, data, size); });
  }
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override {
    return Restarting([&] { return ::pread(fd, buffer, size, offset); });
  }
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override {
    return Restarting([&] { return ::pwrite(fd, data, size, offset); });
  }
  // Seek, Stat, ChangeMode, Rename, Unlink and MakeDirectory are not wrapped, so an EINTR from
  // them reaches the caller as a failure.
  off_t Seek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
  bool Truncate(const std::string& path, off_t size) override {
    return Restarting([&] { return ::truncate(path.c_str(), size); }) == 0;
  }
  bool Stat(int fd, struct stat* out) override { return ::fstat(fd, out) == 0; }
  bool ChangeMode(int fd, mode_t mode) override { return ::fchmod(fd, mode) == 0; }
  bool SyncData(int fd) override { return Restarting([&] { return ::fdatasync(fd); }) == 0; }
  bool StartWriteBack(int fd, off_t offset, off_t size) override {
    return ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE) == 0;
  }
  // Never retried: Linux releases the descriptor even when close reports EINTR.
  bool Close(int fd) override { return ::close(fd) == 0; }
  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  bool Unlink(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool MakeDirectory(const std::string& path, mode_t mode) override {
    return ::mkdir(path.c_str(), mode) == 0;
  }
  bool SyncDirectory(const std::string& path) override {
    // O_DIRECTORY makes the open fail when the path is not a folder.
    int fd = Open(path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return false;
    bool synced = Restarting([&] { return ::fsync(fd); }) == 0;
    // Close runs even after a failed fsync, so the descriptor is released either way; false if
    // either step failed.
    return Close(fd) && synced;
  }
  bool FileSystemStats(const std::string& path, struct statvfs* out) override {
    return ::statvfs(path.c_str(), out) == 0;
  }
};

// Never destroyed, so files can still be written while static objects go away at exit.
Env* PosixDefault() {
  static Env* const env = new PosixEnv();
  return env;
}

// A test's override, or null for the POSIX one.
std::atomic<Env*> overrideEnv{nullptr};

}  // namespace

Env* Env::Default() {
  // Acquire pairs with the scope's release, so a thread that sees an override also sees that Env
  // fully built.
  Env* env = overrideEnv.load(std::memory_order_acquire);
  return env != nullptr ? env : PosixDefault();
}

ScopedEnvOverride::ScopedEnvOverride(Env* env)
    : previous_(overrideEnv.exchange(env, std::memory_order_acq_rel)) {}

ScopedEnvOverride::~ScopedEnvOverride() { overrideEnv.store(previous_, std::memory_order_release); }

}  // namespace vht
