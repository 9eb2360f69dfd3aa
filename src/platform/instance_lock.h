// Named per-user locks: the launcher's single-instance token and the game's
// instance probe. A lock is an flock on "<name>.lock" in the runtime folder, held
// while the object lives and released by the kernel if the process dies.
#pragma once

#include <memory>
#include <string>

namespace vht::platform {

class InstanceLock {
 public:
  // The lock when this process could take it; null when another process holds it
  // (or the runtime folder is unusable).
  static std::unique_ptr<InstanceLock> TryAcquire(const std::string& name);
  // Whether some process holds the named lock right now.
  static bool IsHeld(const std::string& name);

  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vht::platform
