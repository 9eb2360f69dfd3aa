// Pause and resume, the per-transfer speed cap, the speed statistics and the reports
// that carry them.
#include "base/tick.h"
#include "net/download_manager.h"

namespace vht::net {
namespace {

// The settings are in KB/s; each of the (at most five) transfers gets a fifth of it.
constexpr int64_t kCapBytesPerKb = 204;

}  // namespace

void DownloadManager::TogglePause() {
  if (paused_) return Resume();
  paused_ = true;
  for (const TaskPtr& task : runningTasks_) curl_easy_pause(task->handle, CURLPAUSE_ALL);
  Post(kMsgDownloadPauseState, 0, 1);
  ReportSpeed("pause");
  ReportTransferSummary("15", "click_launch_pause_game", true);
}

void DownloadManager::Resume() {
  paused_ = false;
  for (const TaskPtr& task : runningTasks_) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  ResetSpeedStats();
  reporter_.ReportDetail("16", "", "", "");
  reporter_.ReportAttribution({"click_launch_continue_download_game", "", "", ""});
  Post(kMsgDownloadPauseState, 0, 0);
}

void DownloadManager::ApplySpeedLimit(int32_t mode) {
  if (mode == 0 || mode == 1) pendingLimitModes_ |= 1u << mode;
}

// libcurl handles belong to the worker, so a limit changed on the UI thread is applied
// here, at the start of the worker's next pass.
void DownloadManager::ApplyPendingSpeedLimit() {
  uint32_t modes = pendingLimitModes_.exchange(0);
  if ((modes & (1u << limitMode_)) == 0) return;
  int64_t limit = CurrentSpeedLimit();
  int64_t now = MonotonicMicros();
  for (const TaskPtr& task : runningTasks_) task->pacer.SetCap(limit, now);
  stats_.ClearSamples();
  ReleaseHeldTransfers();
}

int64_t DownloadManager::CurrentSpeedLimit() const {
  SpeedSettings settings = env_.speedSettings ? env_.speedSettings() : SpeedSettings{};
  bool on = limitMode_ == 1 ? settings.predlcLimit : settings.downloadLimit;
  int64_t speed = limitMode_ == 1 ? settings.predlcSpeed : settings.downloadSpeed;
  return on ? std::max<int64_t>(speed, 0) * kCapBytesPerKb : 0;
}

void DownloadManager::AddSpeedSample(double bytesPerSecond) {
  stats_.AddSample(bytesPerSecond);
  if (paused_) return;
  JobProgress job{totalBytes_, doneBytes_, static_cast<int>(runningTasks_.size())};
  if (auto update = stats_.Update(pumpTick_, job, currentFile_)) {
    Post(kMsgDownloadSpeed, static_cast<uint64_t>(update->secondsLeft), update->bytesPerSecond);
  }
}

void DownloadManager::ResetSpeedStats() { stats_.Reset(TickCount()); }

void DownloadManager::ReportSpeed(const std::string& action) {
  if (stats_.currentSpeed() <= 0) return;
  ReportTexts texts = stats_.Texts(TickCount(), LoadTransferLog().downloadSize);
  LauncherEvent event;
  event.speedText = texts.speed;
  event.sizeText = texts.size;
  event.actionType = action;
  reporter_.ReportLauncher(event, true);
}

void DownloadManager::ReportTransferSummary(const std::string& actionId,
                                            const std::string& eventName, bool onlyIfMeasured) {
  if (stats_.currentSpeed() <= 0 && onlyIfMeasured) return;
  TransferLog log = LoadTransferLog();
  ReportTexts texts = stats_.Texts(TickCount(), log.downloadSize);
  log.downloadSpeed = texts.averageSpeed;
  log.downloadSize = stats_.lastCalcDoneBytes();
  log.downloadTime += texts.elapsedSeconds;
  StoreTransferLog(log);
  reporter_.ReportDetail(actionId, texts.speed, texts.size, texts.time);
  reporter_.ReportAttribution({eventName, texts.speed, texts.size, texts.time});
}

}  // namespace vht::net
