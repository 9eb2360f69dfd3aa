// StopSignals: SIGINT and SIGTERM handed to an ordinary thread, so that a command can
// stop its threads in order instead of dying inside a transfer. The handler only writes
// the signal number into a pipe; a watcher thread blocked on the pipe calls `onSignal`
// with it (once per signal). Made and destroyed on the command's main thread, at most
// one at a time; destroying it restores the default handlers and joins the watcher.
#pragma once

#include <functional>
#include <thread>

namespace vht::vhtctl {

class StopSignals {
 public:
  // `onSignal` runs on the watcher thread.
  explicit StopSignals(std::function<void(int signal)> onSignal);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe or the watcher could not be made; signals then end the process.
  bool IsWatching() const { return watcher_.joinable(); }

 private:
  void Watch();

  std::function<void(int)> onSignal_;
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace vht::vhtctl
