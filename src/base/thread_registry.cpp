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
  uint64_t generation = 0;  // tells a re-registered id from the one a timer was posted to
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<int, Entry>& Registry() {
  static std::map<int, Entry> r;
  return r;
}
uint64_t nextGeneration = 1;

bool CurrentGeneration(int id, uint64_t* generation) {
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(id);
  if (it == Registry().end()) return false;
  *generation = it->second.generation;
  return true;
}

struct Repeating {
  int id;
  uint64_t generation;
  Closure task;
  int64_t period;
  int remaining;  // -1 = forever
};

void ScheduleRepeating(std::shared_ptr<Repeating> r) {
  PostDelayedTask(
      r->id,
      [r] {
        uint64_t generation = 0;
        if (!CurrentGeneration(r->id, &generation) || generation != r->generation) return;
        if (r->remaining > 0) --r->remaining;
        r->task();
        if (r->remaining != 0) ScheduleRepeating(r);
      },
      r->period);
}

}  // namespace

void RegisterThread(int id, TaskRunner* runner) {
  std::lock_guard lock(RegistryMutex());
  Registry()[id] = Entry{runner, std::this_thread::get_id(), nextGeneration++};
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
  if (count == 0) return false;
  uint64_t generation = 0;
  if (!CurrentGeneration(id, &generation)) return false;
  ScheduleRepeating(std::make_shared<Repeating>(
      Repeating{id, generation, std::move(task), periodMicros < 0 ? 0 : periodMicros, count}));
  return true;
}

}  // namespace vht
