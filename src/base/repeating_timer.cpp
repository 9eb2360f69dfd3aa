#include "base/repeating_timer.h"

#include "base/thread_registry.h"

namespace vht {

bool RepeatingTimer::Start(int threadId, int64_t periodMicros, int count, Closure task) {
  Stop();
  if (count == 0) return false;
  threadId_ = threadId;
  periodMicros_ = periodMicros < 0 ? 0 : periodMicros;
  remaining_ = count;
  task_ = std::make_shared<const Closure>(std::move(task));
  if (ScheduleNext()) return true;
  Stop();
  return false;
}

void RepeatingTimer::Stop() {
  weak_.Invalidate();
  remaining_ = 0;
}

bool RepeatingTimer::ScheduleNext() {
  return PostDelayedTask(threadId_, BindWeak(weak_, [this] { Fire(); }), periodMicros_);
}

void RepeatingTimer::Fire() {
  if (remaining_ > 0) --remaining_;
  // The next run is queued first, so a task that stops, restarts or destroys the timer
  // cancels it like any other caller; the task object is kept alive for this run.
  if (remaining_ != 0) ScheduleNext();
  std::shared_ptr<const Closure> task = task_;
  (*task)();
}

}  // namespace vht
