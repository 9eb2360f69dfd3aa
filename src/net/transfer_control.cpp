// Pause and resume of the running transfers, the job's speed cap and the speed
// statistics.
#include "base/tick.h"
#include "net/transfer_engine.h"

namespace vht::net {

void TransferEngine::SetPaused(bool paused) {
  speed_.SetPaused(paused);
  for (RangeTransfer* task : runningTasks_) {
    curl_easy_pause(task->handle, paused ? CURLPAUSE_ALL : CURLPAUSE_CONT);
  }
  if (!paused) ResetSpeedStats();
  if (env_.observer) env_.observer->OnTransferPaused(paused);
}

// libcurl handles belong to the worker, so a limit changed on the UI thread is applied
// here, at the start of the worker's next pass.
void TransferEngine::ApplyPendingSpeedLimit() {
  if (!speed_.TakeRecap()) return;
  speed_.SyncPacer(MonotonicMicros());
  speed_.ClearSamples();
  ReleaseHeldTransfers();
}

void TransferEngine::AddSpeedSample(double bytesPerSecond) {
  JobProgress job{totalBytes_, doneBytes_, static_cast<int>(runningTasks_.size())};
  if (auto update = speed_.AddSample(bytesPerSecond, pumpTick_, job)) {
    if (env_.observer) env_.observer->OnTransferSpeed(update->secondsLeft, update->bytesPerSecond);
  }
}

void TransferEngine::ResetSpeedStats() { speed_.ResetStats(TickCount()); }

}  // namespace vht::net
