// Everything the transfer layer takes from the launcher: fixed values read once by
// DownloadManager::Init() and callbacks for values that change while the launcher runs.
// The app fills it from its context; tools and tests fill it themselves. Callbacks are
// called on the worker thread, except postToMainWindow, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vht::net {

// Messages the transfer layer sends to the main window.
inline constexpr uint32_t kMsgDownloadSpeed = 2128;       // wParam seconds left, lParam bytes/s
inline constexpr uint32_t kMsgDownloadProgress = 2129;    // wParam total bytes, lParam done bytes
inline constexpr uint32_t kMsgDownloadPauseState = 2130;  // wParam 0, lParam 1 paused, 0 resumed

// The user's two speed limits in KB/s with their switches.
struct SpeedSettings {
  bool downloadLimit = false;
  int32_t downloadSpeed = 4096;
  bool predlcLimit = false;
  int32_t predlcSpeed = 4096;
};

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

  // Remote configuration "UseWebExtraParam": file URLs get "?t=<tick>" appended.
  std::function<bool()> useWebExtraParam;
  std::function<SpeedSettings()> speedSettings;
  std::function<void(uint32_t msg, uint64_t wParam, int64_t lParam)> postToMainWindow;
  std::function<TransferLog()> loadTransferLog;
  std::function<void(const TransferLog&)> storeTransferLog;
  std::function<LauncherFacts()> launcherFacts;
};

}  // namespace vht::net
