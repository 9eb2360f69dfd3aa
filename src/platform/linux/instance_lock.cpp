/*
 * Each lock is an exclusive, non-blocking flock on a file in the runtime folder; TryAcquire keeps
 * the descriptor open to hold it, while IsHeld takes and drops it at once.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/user_folders.h"

namespace vht::platform {
namespace {

int OpenLockFile(const std::string& name) {
  std::string folder = RuntimeFolder();
  if (folder.empty()) return -1;
  std::string path = folder + "/" + name + ".lock";
  // O_NOFOLLOW refuses to open through a symbolic link at the lock path; a created file is
  // readable and writable by its owner only.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& name) {
  int fd = OpenLockFile(name);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

bool InstanceLock::IsHeld(const std::string& name) {
  int fd = OpenLockFile(name);
  if (fd < 0) return false;
  // A separate open file description conflicts even with our own process's lock.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

InstanceLock::~InstanceLock() { ::close(fd_); }

}  // namespace vht::platform
