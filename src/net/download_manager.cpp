// The manager's life, its base-URL lists, the one-shot requests it hands to the request
// client, pause, and the reports of a download's figures.
#include "net/download_manager.h"

#include <algorithm>

#include "base/tick.h"

namespace vht::net {
namespace {

// More transfers at once than this help no server.
constexpr int kMostTransfers = 64;

}  // namespace

DownloadManager::DownloadManager() : reporter_(*this) {}

DownloadManager::~DownloadManager() { Shutdown(); }

void DownloadManager::Init(NetEnvironment env) {
  EnsureCurlInitialised();
  env_ = std::move(env);
  // A configured 0 becomes 1 and 100 becomes 64, so the engine always gets between 1 and 64
  // transfers at once.
  env_.maxTransfers = std::clamp(env_.maxTransfers, 1, kMostTransfers);
  // Configured gate URLs replace the built-in ones wholesale; the two lists are never merged.
  gateBaseUrls_ = env_.gateUrls.empty() ? env_.builtinGateUrls : env_.gateUrls;
  outbox_.SetUrls(env_.trackUrl.empty() ? env_.builtinTrackUrl : env_.trackUrl, env_.attributionUrl);
  // The request client and the transfer engine hold running_ by reference, so setting it here is
  // what lets their loops run.
  running_ = true;
  requests_.SetCaFile(env_.caFile);
  requests_.SetStallSeconds(env_.stallSeconds);
  requests_.ForgetReportAnswer();
  transfers_.Init(env_);
}

void DownloadManager::Shutdown() {
  running_ = false;
  transfers_.Shutdown();
  outbox_.Clear();
}

std::vector<std::string> DownloadManager::ContentUrlsFor(const std::vector<std::string>& fromGate) const {
  // Configured DLC URLs win outright: with any configured, the gate's list is ignored; an empty
  // configuration passes the gate's list through unchanged.
  return env_.dlcUrls.empty() ? fromGate : env_.dlcUrls;
}

bool DownloadManager::DownloadMemory(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                                     const std::string& postBody, const MemoryLoadedCallback& onLoaded,
                                     int32_t requestId) {
  // Each base URL gets kRetriesPerUrl (3) attempts before the next one, so two base URLs allow up
  // to six attempts.
  return requests_.DownloadMemory({baseUrls, kRetriesPerUrl}, remotePath, postBody, onLoaded, requestId);
}

bool DownloadManager::ProbeFile(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                                const std::string& postBody, const ProbeCallback& onProbed,
                                int32_t requestId) {
  return requests_.ProbeFile({baseUrls, kRetriesPerUrl}, remotePath, postBody, onProbed, requestId);
}

void DownloadManager::TogglePause() {
  // When already paused this resumes instead, so the pause reports below are sent only when a
  // running download is actually paused.
  if (transfers_.IsPaused()) return Resume();
  transfers_.SetPaused(true);
  ReportSpeed("pause");
  ReportTransferSummary("15", "click_launch_pause_game", true);
}

void DownloadManager::Resume() {
  transfers_.SetPaused(false);
  reporter_.ReportDetail("16", "", "", "");
  reporter_.ReportAttribution({"click_launch_continue_download_game", "", "", ""});
}

void DownloadManager::ReportSpeed(const std::string& action) {
  const TransferStats& stats = transfers_.Stats();
  // Without a measured speed there is nothing to report, so the event is dropped.
  if (stats.currentSpeed() <= 0) return;
  ReportTexts texts = stats.Texts(TickCount(), env_.LoadTransferLog().downloadSize);
  LauncherEvent event;
  event.speedText = texts.speed;
  event.sizeText = texts.size;
  event.actionType = action;
  reporter_.ReportLauncher(event, true);
}

void DownloadManager::ReportTransferSummary(const std::string& actionId,
                                            const std::string& eventName, bool onlyIfMeasured) {
  const TransferStats& stats = transfers_.Stats();
  // With onlyIfMeasured false, the summary is stored and sent even at zero speed.
  if (stats.currentSpeed() <= 0 && onlyIfMeasured) return;
  TransferLog log = env_.LoadTransferLog();
  ReportTexts texts = stats.Texts(TickCount(), log.downloadSize);
  log.downloadSpeed = texts.averageSpeed;
  // The stored size becomes the bytes done at the last calculation, replacing the size read from
  // the log, while the time keeps accumulating across reports.
  log.downloadSize = stats.lastCalcDoneBytes();
  log.downloadTime += texts.elapsedSeconds;
  env_.StoreTransferLog(log);
  reporter_.ReportDetail(actionId, texts.speed, texts.size, texts.time);
  reporter_.ReportAttribution({eventName, texts.speed, texts.size, texts.time});
}

}  // namespace vht::net
