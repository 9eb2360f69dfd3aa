// A TaskRunner accepts closures for one thread. The worker thread's runner is
// WorkerLoop (our own loop); the UI thread's runner is provided by the toolkit on
// top of Qt's event loop. Posting never runs a task synchronously.
#pragma once

#include <cstdint>
#include <functional>

namespace vht {

using Closure = std::function<void()>;

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Runs `task` on the runner's thread after `delayMicros` (0 = as soon as possible).
  // Tasks with equal due times run in posting order.
  virtual void PostDelayedTask(Closure task, int64_t delayMicros) = 0;
};

}  // namespace vht
