/*
 * Connects the launcher's context to the download manager. MakeNetEnvironment fills the manager's
 * environment from the built-in deployment and save/setting.json, and hands it callbacks that read
 * the worker fields, the download log and the current facts each time they are called.
 * WindowMessageObserver turns transfer progress, speed and pause changes into messages posted to
 * the main window. ConnectSettingsToTransfers applies the speed limits once, then installs the
 * settings listener that handles later changes.
 */
#include "context/net_bindings.h"

#include "context/deployment.h"
#include "context/game_version.h"
#include "context/window_messages.h"
#include "platform/disk_space.h"
#include "system/game_process.h"

namespace vht {
// All settings values come from one snapshot, so they agree with each other. The worker fields are
// read without a lock, so call this on the worker thread.
net::LauncherFacts CurrentLauncherFacts(LauncherContext& context) {
  const UserSettings settings = context.SettingsSnapshot();
  net::LauncherFacts facts;
  const PipelineFields& fields = context.worker;
  facts.gid = context.Startup().gid;
  facts.installPackageType = context.Startup().installPackageType;
  facts.languageCode = settings.languageCode;
  facts.uiLanguageCode = context.UiLanguageCode();
  facts.localGameVersion = fields.localGameVersion;
  facts.remoteGameVersion = fields.remoteGameVersion;
  facts.lastRemoteVersion = fields.lastRemoteVersion;
  facts.gamePath = settings.gamePath;
  facts.launcherFolder = context.BaseFolder();
  facts.localIp = context.GetLocalIp();
  facts.downloadSpeedSetting = settings.downloadSpeed;
  int64_t freeBytes = platform::FreeDiskSpace(settings.gamePath);
  // Bytes become GiB by dividing by 2^30, so 5368709120 bytes gives 5.0. A result of zero or less
  // is reported as 0.
  facts.freeGameDiskGiB = freeBytes > 0 ? static_cast<double>(freeBytes) / 1073741824.0 : 0.0;
  // The idle check keeps the last next release it saw, newer or not; only one newer
  // than the installed game, and not past the server's current one, counts.
  facts.preDownloadMatches = CompareGameVersions(fields.preDownload.version, fields.localGameVersion,
                                                 fields.remoteGameVersion) == 1;
  facts.gameRunning = system::IsGameRunning();
  return facts;
}

// The total rides in wParam and the done bytes in lParam.
void WindowMessageObserver::OnTransferProgress(int64_t totalBytes, int64_t doneBytes) {
  context_.PostToMainWindow(kMsgDownloadProgress, static_cast<uint64_t>(totalBytes), doneBytes);
}

void WindowMessageObserver::OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  context_.PostToMainWindow(kMsgDownloadSpeed, static_cast<uint64_t>(secondsLeft), bytesPerSecond);
}

void WindowMessageObserver::OnTransferPaused(bool paused) {
  // wParam is always 0; lParam carries 1 for paused and 0 for running.
  context_.PostToMainWindow(kMsgDownloadPauseState, 0, paused ? 1 : 0);
}

net::NetEnvironment MakeNetEnvironment(LauncherContext& context, net::TransferObserver& observer) {
  const Deployment& deployment = BuiltinDeployment();
  net::NetEnvironment env;
  env.builtinGateUrls = deployment.gateUrls;
  env.builtinTrackUrl = deployment.trackUrl;
  env.attributionUrl = deployment.attributionUrl;
  const EnvironmentConfig& configured = context.Environment();
  env.gateUrls = configured.gateUrls;
  env.dlcUrls = configured.dlcUrls;
  env.trackUrl = configured.trackUrl;
  env.caFile = configured.caFile;
  env.saveFolder = context.SaveFolder();
  // This is evaluated at call time, so it follows the remote config of the pass that is running,
  // not the one present when the environment was built.
  env.useWebExtraParam = [&context] { return context.worker.remote.useWebExtraParam; };
  env.observer = &observer;
  env.maxTransfers = configured.maxTransfers;
  env.stallSeconds = configured.stallSeconds;
  // Copies the three transfer figures out of a snapshot of the log.
  env.loadTransferLog = [&context] {
    const DownloadLog log = context.DownloadLogSnapshot();
    return net::TransferLog{log.downloadSize, log.downloadSpeed, log.downloadTime};
  };
  // Only the three transfer figures are overwritten; the log's other fields keep their values.
  env.storeTransferLog = [&context](const net::TransferLog& transfers) {
    context.UpdateDownloadLog([&](DownloadLog& log) {
      log.downloadSize = transfers.downloadSize;
      log.downloadSpeed = transfers.downloadSpeed;
      log.downloadTime = transfers.downloadTime;
    });
  };
  env.launcherFacts = [&context] { return CurrentLauncherFacts(context); };
  return env;
}

void ConnectSettingsToTransfers(LauncherContext& context, net::DownloadManager& downloads) {
  net::TransferEngine& transfers = downloads.Transfers();
  const UserSettings now = context.SettingsSnapshot();
  // The current limits are applied at once, because the listener only fires on later changes.
  transfers.ApplySpeedLimit(net::JobMode::kNormal, now.EffectiveDownloadLimit());
  transfers.ApplySpeedLimit(net::JobMode::kPreDownload, now.EffectivePreDownloadLimit());
  // Limits are re-applied only for the modes whose change flag is set. The report goes out on
  // every applied change and carries both effective limits. Both references are captured, which is
  // why both objects must outlive the run.
  context.SetSettingsListener([&downloads, &transfers](const SettingsChanges& changes,
                                           const UserSettings& applied) {
    if (changes.downloadLimit) transfers.ApplySpeedLimit(net::JobMode::kNormal, applied.EffectiveDownloadLimit());
    if (changes.preDownloadLimit) {
      transfers.ApplySpeedLimit(net::JobMode::kPreDownload, applied.EffectivePreDownloadLimit());
    }
    // The report is built and sent on the worker.
    downloads.Reports().ReportSettings({changes.autostartText, changes.closeText,
                                        applied.EffectiveDownloadLimit(),
                                        applied.EffectivePreDownloadLimit()});
  });
}

}  // namespace vht
