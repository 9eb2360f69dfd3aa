/*
 * Turns the context into what the network layer reads: a snapshot of launcher facts, the transfer
 * observer's messages to the main window, and an environment. The environment's fixed values are
 * copied once when it is built, while its callbacks read the context again on every call.
 */
#include "app/net_environment.h"

#include "app/deployment.h"
#include "context/window_messages.h"
#include "platform/disk_space.h"
#include "platform/instance_lock.h"

namespace vht {
namespace {

constexpr char kGameInstanceName[] = "_Tarn_Instance_";

}  // namespace

net::LauncherFacts CurrentLauncherFacts(LauncherContext& context) {
  // One snapshot keeps the language, game path and speed setting from the same state of the
  // settings.
  const UserSettings settings = context.SettingsSnapshot();
  net::LauncherFacts facts;
  facts.gid = context.gid;
  facts.installPackageType = context.installPackageType;
  facts.languageCode = settings.languageCode;
  facts.uiLanguageCode = context.UiLanguageCode();
  facts.localGameVersion = context.localGameVersion;
  facts.remoteGameVersion = context.remoteGameVersion;
  facts.lastRemoteVersion = context.lastRemoteVersion;
  facts.gamePath = settings.gamePath;
  facts.launcherFolder = context.BaseFolder();
  facts.localIp = context.GetLocalIp();
  facts.downloadSpeedSetting = settings.downloadSpeed;
  int64_t freeBytes = platform::FreeDiskSpace(settings.gamePath);
  // Converts bytes to GiB by dividing by 2^30: 5368709120 bytes gives 5.0. A zero or negative
  // result from the disk query reports 0.0.
  facts.freeGameDiskGiB = freeBytes > 0 ? static_cast<double>(freeBytes) / 1073741824.0 : 0.0;
  // This is true whenever any pre-download version is recorded; the version itself is not compared
  // here.
  facts.preDownloadMatches = !context.preDownloadVersion.empty();
  facts.gameRunning = platform::InstanceLock::IsHeld(kGameInstanceName);
  return facts;
}

void WindowMessageObserver::OnTransferProgress(int64_t totalBytes, int64_t doneBytes) {
  // The total travels as the unsigned wParam and the done count as lParam.
  context_.PostToMainWindow(kMsgDownloadProgress, static_cast<uint64_t>(totalBytes), doneBytes);
}

void WindowMessageObserver::OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  context_.PostToMainWindow(kMsgDownloadSpeed, static_cast<uint64_t>(secondsLeft), bytesPerSecond);
}

void WindowMessageObserver::OnTransferPaused(bool paused) {
  context_.PostToMainWindow(kMsgDownloadPauseState, 0, paused ? 1 : 0);
}

net::NetEnvironment MakeNetEnvironment(LauncherContext& context, net::TransferObserver& observer) {
  const Deployment& deployment = BuiltinDeployment();
  net::NetEnvironment env;
  env.builtinGateUrls = deployment.gateUrls;
  env.builtinTrackUrl = deployment.trackUrl;
  env.attributionUrl = deployment.attributionUrl;
  env.gateUrls = context.gateUrls;
  env.dlcUrls = context.dlcUrls;
  env.trackUrl = context.trackUrl;
  env.caFile = context.caFile;
  env.saveFolder = context.SaveFolder();
  // The callbacks capture the context by reference, so it must outlive the environment, and each
  // call sees the current value.
  env.useWebExtraParam = [&context] { return context.useWebExtraParam; };
  env.speedSettings = [&context] {
    const UserSettings s = context.SettingsSnapshot();
    return net::SpeedSettings{s.downloadLimit, s.downloadSpeed, s.predlcLimit, s.predlcSpeed};
  };
  env.observer = &observer;
  env.loadTransferLog = [&context] {
    const DownloadLog& log = context.downloadLog;
    return net::TransferLog{log.downloadSize, log.downloadSpeed, log.downloadTime};
  };
  // Updates only the in-memory log; it reaches Log.json when SaveDownloadLog runs.
  env.storeTransferLog = [&context](const net::TransferLog& log) {
    context.downloadLog.downloadSize = log.downloadSize;
    context.downloadLog.downloadSpeed = log.downloadSpeed;
    context.downloadLog.downloadTime = log.downloadTime;
  };
  env.launcherFacts = [&context] { return CurrentLauncherFacts(context); };
  return env;
}

}  // namespace vht
