// Everything the transfer layer takes from the launcher: fixed values read once by
// DownloadManager::Init(), callbacks for values that change while the launcher runs, and
// the observer that hears about progress, speed and pause. The app fills it from its
// context; tools and tests fill it themselves. Callbacks and the observer are called on
// the worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/transfer_observer.h"

namespace vht::net {

// The cumulative figures of the last downloads that the launcher keeps in save/Log.json.
struct TransferLog {
  int64_t downloadSize = 0;
  int64_t downloadSpeed = 0;
  int64_t downloadTime = 0;
};

// Launcher values the usage reports carry, read when a report is built.
struct LauncherFacts {
  std::string gid;                 // content of gid.txt
  std::string installPackageType;  // "install_package_type" of extra_config.txt
  std::string languageCode;        // code of the chosen interface language
  std::string uiLanguageCode = "zh_CN";  // code of the language file the windows loaded
  std::string localGameVersion;
  std::string remoteGameVersion;
  std::string lastRemoteVersion;
  std::string gamePath;            // the game folder, UTF-8
  std::string launcherFolder = ".";
  std::string localIp;
  int32_t downloadSpeedSetting = 4096;  // the normal limit in KB/s, on or off
  double freeGameDiskGiB = 0;           // free space of the game folder's drive
  bool preDownloadMatches = false;      // a pre-downloaded release newer than the game exists
  bool gameRunning = false;
};

struct NetEnvironment {
  // Deployment defaults (resources/deployment.json).
  std::vector<std::string> builtinGateUrls;
  std::string builtinTrackUrl;
  std::string attributionUrl;

  // Overrides from save/setting.json; empty means "use the default".
  std::vector<std::string> gateUrls;
  std::vector<std::string> dlcUrls;
  std::string trackUrl;
  // CA bundle for a private deployment; empty uses the system's trusted roots.
  std::string caFile;

  // Folder of dltrace.log (the save folder); created when missing.
  std::string saveFolder = "./save";
  // File transfers over HTTP/1.1 only (tools and benchmarks); the launcher asks for HTTP/2.
  bool http1Only = false;
  // Transfers that run at once ("MaxTransfers" of save/setting.json). A publisher whose
  // servers speak HTTP/2 may allow more; the speed limit is shared out among them.
  int maxTransfers = 5;
  // A transfer or request that receives no byte for this long fails and is retried
  // ("StallSeconds" of save/setting.json); a paused transfer does not count as stalled.
  int stallSeconds = 60;

  // Remote configuration "UseWebExtraParam": file URLs get "?t=<tick>" appended.
  std::function<bool()> useWebExtraParam;
  std::function<TransferLog()> loadTransferLog;
  std::function<void(const TransferLog&)> storeTransferLog;
  std::function<LauncherFacts()> launcherFacts;
  // Must outlive the manager; null hears nothing.
  TransferObserver* observer = nullptr;

  // The transfer log through the hooks above; an empty log without them.
  TransferLog LoadTransferLog() const { return loadTransferLog ? loadTransferLog() : TransferLog{}; }
  void StoreTransferLog(const TransferLog& log) const {
    if (storeTransferLog) storeTransferLog(log);
  }
};

}  // namespace vht::net
