// StopSignals: the requests from outside to end the process in order — a kill (SIGTERM),
// a hang-up (SIGHUP: the terminal or the session went away) and an interrupt (SIGINT) —
// handed to an ordinary thread, so that the process can stop its threads and do its exit
// work instead of dying inside whatever it was doing. The handler only writes into a
// pipe; a watcher thread blocked on the pipe calls `onStop` once per signal.
// Made and destroyed on the owner's thread, at most one at a time; destroying it
// restores the handling found at its making and joins the watcher. Every signal is
// answered alike, so a second one (logind sends SIGHUP right after SIGTERM) does not cut
// the exit short.
#pragma once

#include <functional>
#include <thread>

namespace vht::platform {

class StopSignals {
 public:
  // `onStop` runs on the watcher thread.
  explicit StopSignals(std::function<void()> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe or the watcher could not be made; the signals then end the
  // process as before.
  bool IsWatching() const { return watcher_.joinable(); }

 private:
  void Watch();

  std::function<void()> onStop_;
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace vht::platform
