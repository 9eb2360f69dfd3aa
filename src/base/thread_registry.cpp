#include "base/thread_registry.h"

#include <map>
#include <memory>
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
// A repeating task lives in its thread's queue: when the thread ends, the queue and the
// task die with it, so a later thread under the same id never inherits it.
struct Repeating {
  int id;
  Closure task;
  int64_t period;
  int remaining;  // -1 = forever
};

void ScheduleRepeating(std::shared_ptr<Repeating> r) {
  PostDelayedTask(
      r->id,
      [r] {
        if (r->remaining > 0) --r->remaining;
        r->task();
        if (r->remaining != 0) ScheduleRepeating(r);
      },
      r->period);
}

}  // namespace

void RegisterThread(int id, TaskRunner* runner) {
  std::lock_guard lock(RegistryMutex());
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
  it->second.runner->PostDelayedTask(std::move(task), delayMicros < 0 ? 0 : delayMicros);
  return true;
}

bool PostRepeatingTask(int id, Closure task, int64_t periodMicros, int count) {
  if (count == 0 || !IsThreadRegistered(id)) return false;
  ScheduleRepeating(std::make_shared<Repeating>(
      Repeating{id, std::move(task), periodMicros < 0 ? 0 : periodMicros, count}));
  return true;
}

}  // namespace vht
