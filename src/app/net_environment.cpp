#include "app/net_environment.h"

#include "app/deployment.h"
#include "platform/disk_space.h"
#include "platform/instance_lock.h"

namespace vht {
namespace {

constexpr char kGameInstanceName[] = "_Tarn_Instance_";

}  // namespace

net::LauncherFacts CurrentLauncherFacts(LauncherContext& context) {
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
  facts.freeGameDiskGiB = freeBytes > 0 ? static_cast<double>(freeBytes) / 1073741824.0 : 0.0;
  facts.preDownloadMatches = !context.preDownloadVersion.empty();
  facts.gameRunning = platform::InstanceLock::IsHeld(kGameInstanceName);
  return facts;
}

net::NetEnvironment MakeNetEnvironment(LauncherContext& context) {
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
  env.useWebExtraParam = [&context] { return context.useWebExtraParam; };
  env.speedSettings = [&context] {
    const UserSettings s = context.SettingsSnapshot();
    return net::SpeedSettings{s.downloadLimit, s.downloadSpeed, s.predlcLimit, s.predlcSpeed};
  };
  env.postToMainWindow = [&context](uint32_t message, uint64_t wParam, int64_t lParam) {
    context.PostToMainWindow(message, wParam, lParam);
  };
  env.loadTransferLog = [&context] {
    const DownloadLog& log = context.downloadLog;
    return net::TransferLog{log.downloadSize, log.downloadSpeed, log.downloadTime};
  };
  env.storeTransferLog = [&context](const net::TransferLog& log) {
    context.downloadLog.downloadSize = log.downloadSize;
    context.downloadLog.downloadSpeed = log.downloadSpeed;
    context.downloadLog.downloadTime = log.downloadTime;
  };
  env.launcherFacts = [&context] { return CurrentLauncherFacts(context); };
  return env;
}

}  // namespace vht
