// Pause and resume, the job's speed cap, the speed statistics and the reports that carry
// them.
#include "base/tick.h"
#include "net/download_manager.h"

namespace vht::net {

void DownloadManager::TogglePause() {
  if (speed_.paused()) return Resume();
  speed_.SetPaused(true);
  for (RangeTransfer* task : runningTasks_) curl_easy_pause(task->handle, CURLPAUSE_ALL);
  if (env_.observer) env_.observer->OnTransferPaused(true);
  ReportSpeed("pause");
  ReportTransferSummary("15", "click_launch_pause_game", true);
}

void DownloadManager::Resume() {
  speed_.SetPaused(false);
  for (RangeTransfer* task : runningTasks_) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  ResetSpeedStats();
  reporter_.ReportDetail("16", "", "", "");
  reporter_.ReportAttribution({"click_launch_continue_download_game", "", "", ""});
  if (env_.observer) env_.observer->OnTransferPaused(false);
}

// libcurl handles belong to the worker, so a limit changed on the UI thread is applied
// here, at the start of the worker's next pass.
void DownloadManager::ApplyPendingSpeedLimit() {
  if (!speed_.TakeRecap()) return;
  speed_.SyncPacer(MonotonicMicros());
  speed_.ClearSamples();
  ReleaseHeldTransfers();
}

void DownloadManager::AddSpeedSample(double bytesPerSecond) {
  JobProgress job{totalBytes_, doneBytes_, static_cast<int>(runningTasks_.size())};
  if (auto update = speed_.AddSample(bytesPerSecond, pumpTick_, job)) {
    if (env_.observer) env_.observer->OnTransferSpeed(update->secondsLeft, update->bytesPerSecond);
  }
}

void DownloadManager::ResetSpeedStats() { speed_.ResetStats(TickCount()); }

void DownloadManager::ReportSpeed(const std::string& action) {
  if (Stats().currentSpeed() <= 0) return;
  ReportTexts texts = Stats().Texts(TickCount(), LoadTransferLog().downloadSize);
  LauncherEvent event;
  event.speedText = texts.speed;
  event.sizeText = texts.size;
  event.actionType = action;
  reporter_.ReportLauncher(event, true);
}

void DownloadManager::ReportTransferSummary(const std::string& actionId,
                                            const std::string& eventName, bool onlyIfMeasured) {
  if (Stats().currentSpeed() <= 0 && onlyIfMeasured) return;
  TransferLog log = LoadTransferLog();
  ReportTexts texts = Stats().Texts(TickCount(), log.downloadSize);
  log.downloadSpeed = texts.averageSpeed;
  log.downloadSize = Stats().lastCalcDoneBytes();
  log.downloadTime += texts.elapsedSeconds;
  StoreTransferLog(log);
  reporter_.ReportDetail(actionId, texts.speed, texts.size, texts.time);
  reporter_.ReportAttribution({eventName, texts.speed, texts.size, texts.time});
}

}  // namespace vht::net
