// What the download manager tells the launcher about a download job while it runs: the
// byte counts, the speed with the time left, and pause. The launcher's context turns
// these into messages for the main window; tools draw them. The observer must outlive
// the manager; the manager calls it on the worker thread.
#pragma once

#include <cstdint>

namespace vht::net {

class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // At most once a second while bytes arrive, and whenever the job is done; never while
  // paused.
  virtual void OnTransferProgress(int64_t totalBytes, int64_t doneBytes) = 0;
  // At most once a second while speed samples arrive; never while paused.
  virtual void OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) = 0;
  virtual void OnTransferPaused(bool paused) = 0;
};

}  // namespace vht::net
