// Helpers for tests of message endpoints across processes: a recorder of the frames an
// endpoint hands to its callback (called on the endpoint's thread, read on the test's),
// and a body run in a forked child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/message_endpoint.h"

namespace vht::test {

class FrameRecorder {
 public:
  void Add(const platform::Frame& frame) {
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    changed_.notify_all();
  }
  // Waits up to 10 s until `count` frames arrived; returns those that did.
  std::vector<platform::Frame> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_.size() >= count; });
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::Frame> frames_;
};

// Runs `body` in a child process and returns its exit code (-1 when it did not exit).
template <typename Body>
int InChild(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vht::test
