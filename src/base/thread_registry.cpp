/*
 * Keeps a process-wide map from thread id to its runner and to the thread that registered it,
 * guarded by one mutex; posts look the runner up and hand it the task while still holding that
 * mutex.
 */
#include "base/thread_registry.h"

#include <map>
#include <mutex>
#include <thread>

namespace vht {
namespace {

struct Entry {
  TaskRunner* runner = nullptr;
  std::thread::id owner;
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<int, Entry>& Registry() {
  static std::map<int, Entry> r;
  return r;
}
}  // namespace

void RegisterThread(int id, TaskRunner* runner) {
  std::lock_guard lock(RegistryMutex());
  // The owner is the calling thread, so each thread registers itself; registering an id again
  // replaces its entry.
  Registry()[id] = Entry{runner, std::this_thread::get_id()};
}

void UnregisterThread(int id) {
  std::lock_guard lock(RegistryMutex());
  Registry().erase(id);
}

bool IsThreadRegistered(int id) {
  std::lock_guard lock(RegistryMutex());
  return Registry().count(id) != 0;
}

bool IsOnThread(int id) {
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(id);
  return it != Registry().end() && it->second.owner == std::this_thread::get_id();
}

bool PostTask(int id, Closure task) { return PostDelayedTask(id, std::move(task), 0); }

bool PostDelayedTask(int id, Closure task, int64_t delayMicros) {
  // The runner is used under the registry lock so that it cannot be unregistered and
  // destroyed between the lookup and the post.
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(id);
  if (it == Registry().end() || it->second.runner == nullptr) return false;
  // Negative delays become 0; the runner is called under the registry mutex, so it must not call
  // back into these functions.
  it->second.runner->PostDelayedTask(std::move(task), delayMicros < 0 ? 0 : delayMicros);
  return true;
}

}  // namespace vht
