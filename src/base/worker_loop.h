// WorkerLoop is the message loop of a thread that has no UI: a queue of posted
// closures and a heap of delayed ones, run in due-time order on the thread that calls
// Run(). Quit() may be called from any thread; Run() returns after the task running
// at that moment. Tasks still queued at quit are destroyed unrun.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <vector>

#include "base/task_runner.h"

namespace vht {

class WorkerLoop : public TaskRunner {
 public:
  WorkerLoop() = default;
  WorkerLoop(const WorkerLoop&) = delete;
  WorkerLoop& operator=(const WorkerLoop&) = delete;

  void PostDelayedTask(Closure task, int64_t delayMicros) override;
  void Run();
  void Quit();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    Clock::time_point due;
    uint64_t sequence;
    Closure task;
    bool operator>(const Pending& o) const {
      return due != o.due ? due > o.due : sequence > o.sequence;
    }
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
  uint64_t nextSequence_ = 0;
  bool quit_ = false;
};

}  // namespace vht
