// LauncherContext: the one process-wide object every part of the launcher reads —
// the folders it works in, the environment from save/setting.json, the user settings,
// the download log, the player id, the version strings, and the hand-over of window
// messages and dialogs to the UI thread.
//
// Initialize() fills it on the UI thread before the worker starts. The settings are
// written only on the UI thread, under a lock, and the worker reads them through
// SettingsSnapshot(); pipeline fields are written only on the worker; windows are
// reached only through the posted hand-over functions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/download_log.h"
#include "app/user_settings.h"

namespace vht {

// Name of the launcher's own executable, everywhere the system names it.
inline constexpr char kLauncherExecutable[] = "launcher";
// The game's executable in the game folder.
inline constexpr char kGameExecutable[] = "TARN.exe";

struct MenuEntry {
  std::string normalImage;
  std::string hotImage;
  std::string tooltip;
  std::string linkKey;
};

class LauncherContext {
 public:
  using WindowMessageSink = std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)>;
  using LinkOpener = std::function<void(const std::string& url)>;

  // `baseFolder` is the launcher folder every local path hangs off ("." in the
  // launcher, whose working directory is its own folder); `moduleFolder` is the
  // folder of the executable.
  explicit LauncherContext(std::string baseFolder = ".", std::string moduleFolder = {});
  static LauncherContext& Instance();

  // Loads every local file with defaults for what is missing; UI thread, once.
  void Initialize();

  // Folders and files. All are relative to the base folder.
  const std::string& BaseFolder() const { return baseFolder_; }
  std::string SaveFolder() const;
  std::string UpdateFolder() const;
  std::string PreDownloadFolder() const;
  std::string ExceptionFolder() const;
  // The module folder with a trailing separator.
  std::string ModuleFolder() const;
  std::string DefaultInstallFolder() const;
  std::string SaveFile(const std::string& name) const;

  bool LoadUserSettings();
  void SaveUserSettings();
  bool LoadDownloadLog();
  void SaveDownloadLog();
  void LoadGateConfig();
  bool LoadInstallPackageType();
  void LoadGid();

  // Takes the edited copy of the settings window: stores what changed, saves, and
  // passes limit and report changes on. UI thread.
  SettingsChanges ApplySettings(const UserSettings& edited);
  // A copy of the settings, safe to take on any thread.
  UserSettings SettingsSnapshot() const;
  // The code of the language file the windows loaded ("zh_CN" until they load one).
  void SetUiLanguageCode(const std::string& code);
  std::string UiLanguageCode() const;

  // Window hand-over. The main window registers its message sink on the UI thread;
  // PostToMainWindow may be called from any thread and delivers on the UI thread, in
  // order, while a main window exists.
  void SetMainWindow(WindowMessageSink sink);
  bool HasMainWindow() const { return static_cast<bool>(mainWindow_); }
  void PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam);

  // Opens an http(s) link, or the link stored under a key of `links`; nothing happens
  // before the main window exists.
  void OpenLink(const std::string& keyOrUrl, bool byKey);
  void SetLinkOpener(LinkOpener opener) { linkOpener_ = std::move(opener); }

  // The first IPv4 address of the host's own name, resolved once; any thread.
  const std::string& GetLocalIp();

  bool GameExecutableExists(const std::string& folder) const;

  // Writes the built-in fonts into the per-user font folder when missing and applies a
  // pending font update; decides anti-aliasing from the command line's text mode. Kept
  // out of Initialize() so that only the launcher links the embedded font files.
  void InstallFonts();

  // Environment from save/setting.json.
  std::string gateKey;
  std::vector<std::string> gateUrls;
  bool qaGate = false;
  bool disableAutoEnterGame = false;
  std::vector<std::string> dlcUrls;
  std::string activityUrl;
  int32_t refreshInterval = 0;
  int32_t updateInterval = 0;
  std::string trackUrl;
  std::string caFile;         // CA bundle for a private deployment's TLS peers
  std::string windowsRunner;  // program that runs Windows executables (e.g. "wine")

  UserSettings settings;
  DownloadLog downloadLog;
  std::string gid;
  std::string installPackageType;
  std::string channel;

  bool isFirstLaunch = false;
  bool closeChoicePending = false;
  bool languageChanged = false;
  int32_t resourcesChanged = 0;
  bool autoEnterGame = false;
  bool errorShown = false;
  bool messageBoxOpen = false;
  bool messageBoxShown = false;
  bool pipelineStarted = false;
  bool fontsInstalled = false;
  bool textAntiAlias = false;  // stays off when the fonts could not be installed

  // Remote configuration from the gate's answer in the launcher stage.
  int32_t patchOption = 0;
  bool useWebExtraParam = false;
  bool preDlcCheck = false;
  std::string activityAddr;
  bool forceLauncherUpdate = false;

  std::string localLauncherVersion = "1.0.0";
  std::string localGameVersion;
  std::string localGameVersionDisplay;
  std::string remoteGameVersion;
  std::string lastRemoteVersion;

  std::string preDownloadVersion;
  std::vector<std::string> preDownloadVersions;
  bool preDownloadRequested = false;
  bool preDownloadPaused = false;
  int64_t preDownloadSize = 0;

  std::map<std::string, std::string> titles;
  std::map<std::string, std::string> links;
  std::vector<MenuEntry> menuEntries;
  // Game files whose name on disk differs from their name in the version map.
  std::map<std::string, std::string> fileRenames;

 private:
  std::string baseFolder_;
  std::string moduleFolder_;
  WindowMessageSink mainWindow_;
  LinkOpener linkOpener_;
  mutable std::mutex settingsMutex_;  // held by the UI thread while it changes `settings`
  std::string uiLanguageCode_ = "zh_CN";
  std::once_flag localIpOnce_;
  std::string localIp_;
};

// Strips or adds the trailing "/" of a folder path.
std::string NormalizeFolder(const std::string& path, bool withTrailingSeparator);

}  // namespace vht
