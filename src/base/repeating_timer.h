// RepeatingTimer: a task that runs every period on one registered thread for as long
// as its owner wants it. It is a member of the object it serves: Stop() or the timer's
// destruction cancels the runs still to come, so no run reaches a destroyed owner.
// Start, Stop and destruction happen on the thread the task runs on; the task may stop
// or destroy the timer itself.
#pragma once

#include <cstdint>
#include <memory>

#include "base/task_runner.h"
#include "base/weak_binding.h"

namespace vht {

class RepeatingTimer {
 public:
  static constexpr int kForever = -1;

  RepeatingTimer() = default;
  ~RepeatingTimer() = default;  // the weak flag dies first and drops the queued run
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // Runs `task` on thread `threadId` every `periodMicros`, `count` times (kForever for
  // no end); the first run is one period from now. A running timer starts over. False
  // when the thread is not registered or `count` is 0.
  bool Start(int threadId, int64_t periodMicros, int count, Closure task);
  void Stop();
  bool IsRunning() const { return remaining_ != 0; }

 private:
  bool ScheduleNext();
  void Fire();

  int threadId_ = 0;
  int64_t periodMicros_ = 0;
  int remaining_ = 0;  // runs still to come; kForever without end
  std::shared_ptr<const Closure> task_;  // shared so a run survives its timer
  WeakFlag weak_;
};

}  // namespace vht
