#include "base/worker_loop.h"

namespace vht {

void WorkerLoop::PostDelayedTask(Closure task, int64_t delayMicros) {
  {
    std::lock_guard lock(mutex_);
    pending_.push(Pending{Clock::now() + std::chrono::microseconds(delayMicros),
                          nextSequence_++, std::move(task)});
  }
  wake_.notify_one();
}

void WorkerLoop::Run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // A copy: while the loop waits, a post may grow the heap and move its elements.
    const Clock::time_point due = pending_.top().due;
    if (due > Clock::now()) {
      wake_.wait_until(lock, due);
      continue;
    }
    Closure task = std::move(const_cast<Pending&>(pending_.top()).task);
    pending_.pop();
    lock.unlock();
    task();
    task = nullptr;  // captured objects die on this thread, outside the lock
    lock.lock();
  }
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> dropped;
  dropped.swap(pending_);
  lock.unlock();
}

void WorkerLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

}  // namespace vht
