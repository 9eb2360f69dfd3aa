// WorkerThread owns an OS thread running a WorkerLoop registered under an id.
// Start() returns once the loop runs (its init hook has finished); Stop() quits the
// loop, then runs the cleanup hook on the worker (tasks it posts to its own thread never
// run), unregisters the id and joins. A stopped thread can be started again with a
// fresh, empty loop. The owner destroys it after Stop() (the destructor stops it too).
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "base/worker_loop.h"

namespace vht {

class WorkerThread {
 public:
  WorkerThread(int id, std::function<void()> init, std::function<void()> cleanup);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  bool Start();
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }

 private:
  void Main(std::promise<void>* started);

  int id_;
  std::function<void()> init_;
  std::function<void()> cleanup_;
  std::unique_ptr<WorkerLoop> loop_;  // one per run: a quit loop cannot run again
  std::thread thread_;
};

}  // namespace vht
