// LauncherContext: the one process-wide object every part of the launcher reads — its
// folders, the environment of save/setting.json, the user settings, the download log,
// the pipeline's fields and their published view, and the hand-over of window messages
// and questions to the UI thread.
//
// Fields are grouped by the thread that owns them:
// - read-only after Initialize(): Environment(), Startup(), the folders. Initialize()
//   and InstallFonts() run on the UI thread before the worker starts.
// - `worker`: written and read on the worker thread only. What the windows show of it
//   goes through PublishPipeline() / Pipeline(), a snapshot swapped under a lock.
// - `ui`: the UI thread only.
// - the settings: behind a lock; read with SettingsSnapshot(), changed with
//   ApplySettings() and the two Store…() writers on the UI thread. The download log:
//   behind its own lock.
// - the atomics and the game-window list below: any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/once_callback.h"
#include "context/download_log.h"
#include "context/local_files.h"
#include "context/news_content.h"
#include "context/prompt.h"
#include "context/user_settings.h"
#include "system/game_windows.h"

namespace vht {

// save/setting.json: where the gate is, how often to look again, the deployment's
// transfer and TLS choices. Absent keys keep these defaults.
struct EnvironmentConfig {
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
  int32_t maxTransfers = 5;   // transfers at once; more only where the servers allow it
  int32_t stallSeconds = 60;  // a transfer that receives nothing this long fails
  std::string theme;          // "Theme": the skin theme's folder name; empty for the shipped one
  // Base64 Ed25519 public keys ("ReleaseKeys"): with any, only signed releases install.
  std::vector<std::string> releaseKeys;
};

// Reads save/setting.json at `path` over the defaults in `env`; a missing or unreadable
// file leaves them. For the launcher's context and the replace mode, which has none.
void ReadEnvironmentConfig(const std::string& path, EnvironmentConfig* env);

// What the start-up found; fixed for the rest of the run.
struct StartupFacts {
  bool isFirstLaunch = false;  // EnvConfig.json was missing or unreadable
  std::string gid;
  std::string installPackageType;
  std::string channel;
  // Game files whose name on disk differs from their name in the version map.
  std::map<std::string, std::string> fileRenames;
  bool fontsInstalled = false;
  bool textAntiAlias = false;  // stays off when the fonts could not be installed
};

// The remote configuration from the gate's answer in the launcher stage.
struct RemoteConfig {
  int32_t patchOption = 0;
  bool useWebExtraParam = false;
  bool preDlcCheck = false;
  std::string activityAddr;
  std::string newsAddr;  // base URL of the publisher's news folder; empty: no news
  bool forceLauncherUpdate = false;
};

// The next release and its pre-download, as the worker last saw them.
struct PreDownloadFields {
  std::string version;                // the next release
  std::vector<std::string> versions;  // folders below the pre-download folder
  bool requested = false;             // the player asked for the pre-download
  bool paused = false;                // the transfer was paused when it was last toggled
  int64_t size = 0;                   // bytes the offer would fetch
  // The panel page the pipeline last asked for (0 none, 1 offer, 2 downloading,
  // 3 finished) and the code sent with it (on page 2: 0 checking, 1 downloading,
  // -1 stopped by an update pass).
  int32_t page = 0;
  int32_t pageCode = 0;
  // An unfinished pre-download of `version` exists: the offer continues it without the
  // confirmation dialog.
  bool started = false;
  // The download step's figures as last measured; kept when it stops.
  int64_t totalBytes = 0;
  int64_t doneBytes = 0;
  int64_t secondsLeft = 0;
  int64_t bytesPerSecond = 0;
  bool transferPaused = false;  // the download manager holds its transfers
};

// The pipeline's fields; the worker resets them when a pass restarts.
struct PipelineFields {
  RemoteConfig remote;
  std::string localLauncherVersion = kDefaultVersion;
  std::string localGameVersion;
  std::string localGameVersionDisplay;
  std::string remoteGameVersion;
  std::string lastRemoteVersion;
  // The detail line of the signed-release refusal the player was told of in this pass
  // (the chain then rests in the idle state, the installed game playable).
  std::string refusal;
  PreDownloadFields preDownload;
  bool autoEnterGame = false;
  bool errorShown = false;
  bool pipelineStarted = false;
};

// A state of the pipeline as the windows see it; the update layer decides the flags
// when it publishes, so nothing above it needs the state numbers.
struct StateSummary {
  bool exists = false;
  int32_t type = 0;  // the update layer's number, for logs and tests
  bool isGame = false;
  int32_t step = 0;  // the state's own progress marker (the pre-download's step)
  // Pipeline work runs: any launcher-stage state, or a game-stage state that checks,
  // downloads or applies. Buttons that start pipeline work wait for it.
  bool busy = false;
  // The versions are being compared (the game button shows the check's picture).
  bool checking = false;
  // The game stage checks, downloads or applies: the game folder must not change.
  bool gameUpdating = false;
  // The main update checks, downloads or applies: a pre-download can neither start nor
  // run.
  bool holdsPreDownload = false;
};

// What the windows read of the pipeline: one consistent copy per publication.
struct PipelineView {
  StateSummary current;
  StateSummary preDownload;
  PipelineFields fields;
};

struct MenuEntry {
  std::string normalImage;
  std::string hotImage;
  std::string tooltip;
  std::string linkKey;
};

// The UI thread's own fields.
struct UiFields {
  bool closeChoicePending = false;  // the close question has not been asked in this run
  std::map<std::string, std::string> titles;
  std::map<std::string, std::string> links;
  std::vector<MenuEntry> menuEntries;
  // What the carousel and the news tabs show; empty until the publisher's news arrive.
  std::vector<PosterRecord> posters;
  std::vector<NewsCategory> newsCategories;
};

class LauncherContext {
 public:
  using WindowMessageSink = std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)>;
  // Called on the UI thread after ApplySettings() stored a change: the app passes
  // limits and reports on to the download manager.
  using SettingsListener = std::function<void(const SettingsChanges&, const UserSettings&)>;

  // `baseFolder` is the launcher folder every local path hangs off ("." in the
  // launcher, whose working directory is its own folder); `moduleFolder` is the
  // folder of the executable.
  explicit LauncherContext(std::string baseFolder = ".", std::string moduleFolder = {});
  static LauncherContext& Instance();

  // Loads every local file with defaults for what is missing; UI thread, once.
  void Initialize();
  // Writes the built-in fonts into the per-user font folder when missing and applies a
  // pending font update; decides anti-aliasing from the command line's text mode. Kept
  // out of Initialize() so that only the launcher links the embedded font files.
  void InstallFonts();

  // Folders and files, all relative to the base folder.
  const std::string& BaseFolder() const { return baseFolder_; }
  std::string SaveFolder() const;
  std::string UpdateFolder() const;
  std::string PreDownloadFolder() const;
  std::string ExceptionFolder() const;
  // The module folder with a trailing separator.
  std::string ModuleFolder() const;
  std::string DefaultInstallFolder() const;
  std::string SaveFile(const std::string& name) const;
  bool GameExecutableExists(const std::string& folder) const;

  const EnvironmentConfig& Environment() const { return environment_; }
  const StartupFacts& Startup() const { return startup_; }

  // --- Settings ---
  // A copy of the settings, safe to take on any thread.
  UserSettings SettingsSnapshot() const;
  // Takes the edited copy of the settings window or a dialog: stores what changed,
  // saves, and tells the settings listener. UI thread.
  SettingsChanges ApplySettings(const UserSettings& edited);
  void SetSettingsListener(SettingsListener listener);
  // The two writers besides ApplySettings, for the close question's answer and a game
  // folder chosen in a dialog: they store and save the one value and tell nobody, so
  // no settings report goes out. UI thread.
  void StoreCloseToHide(bool closeToHide);
  void StoreGamePath(const std::string& folder);
  // The code of the language file the windows loaded ("zh_CN" until they load one).
  void SetUiLanguageCode(const std::string& code);
  std::string UiLanguageCode() const;

  // --- Download log (any thread) ---
  DownloadLog DownloadLogSnapshot() const;
  void UpdateDownloadLog(const std::function<void(DownloadLog&)>& change);
  void SaveDownloadLog() const;

  // --- The pipeline ---
  // Worker thread: makes the current `worker` fields and the two states visible to the
  // windows.
  void PublishPipeline(const StateSummary& current, const StateSummary& preDownload);
  // Any thread: the last publication (never null).
  std::shared_ptr<const PipelineView> Pipeline() const;

  // --- Hand-over to the UI thread ---
  // The main window registers its sink on the UI thread; PostToMainWindow may be called
  // from any thread and delivers on the UI thread, in order, while a main window exists.
  void SetMainWindow(WindowMessageSink sink);
  bool HasMainWindow() const { return static_cast<bool>(mainWindow_); }
  void PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam);
  // The windows (or a headless front end) answer the core's questions; UI thread,
  // before the worker starts. Without one every question is answered "no".
  void SetPrompter(Prompter* prompter);
  // Any thread: asks the player. `onAnswer` runs exactly once, on the prompter's thread
  // (inside this call when there is no prompter): 1 yes, 0 no or closed; for options,
  // the chosen index.
  void AskPlayer(const MessagePrompt& prompt, OnceCallback<void(int)> onAnswer);
  void AskPlayerToChoose(const OptionsPrompt& prompt, OnceCallback<void(int)> onAnswer);

  // Opens an http(s) link, or the link stored under a key of `ui.links`; nothing
  // happens before the main window exists. UI thread.
  void OpenLink(const std::string& keyOrUrl, bool byKey);

  // The first IPv4 address of the host's own name, resolved once; any thread.
  const std::string& GetLocalIp();

  PipelineFields worker;
  UiFields ui;
  std::atomic<bool> languageChanged{false};  // set by ApplySettings, cleared by the windows
  // 0 unchanged, 1 an update replaced resources.zip, -1 the pipeline deleted it.
  std::atomic<int32_t> resourcesChanged{0};
  // The player chose to exit: a running patch stops at its next piece.
  std::atomic<bool> exitRequested{false};
  std::atomic<bool> messageBoxOpen{false};
  std::atomic<bool> messageBoxShown{false};
  // The running game's windows: announced on the UI thread, reached from the worker;
  // the list has its own lock.
  system::GameWindowList gameWindows;

 private:
  bool LoadUserSettings();
  void SaveUserSettings() const;  // callers hold settingsMutex_ or run before the worker
  void StoreAndSave(const std::function<void(UserSettings&)>& change);
  bool LoadDownloadLog();
  void LoadEnvironment();
  bool LoadInstallPackageType();
  void LoadGid();

  std::string baseFolder_;
  std::string moduleFolder_;
  EnvironmentConfig environment_;
  StartupFacts startup_;

  mutable std::mutex settingsMutex_;  // guards settings_ and uiLanguageCode_
  UserSettings settings_;
  std::string uiLanguageCode_ = "zh_CN";
  SettingsListener settingsListener_;

  mutable std::mutex downloadLogMutex_;
  DownloadLog downloadLog_;

  mutable std::mutex pipelineMutex_;  // guards the pointer, not the immutable view
  std::shared_ptr<const PipelineView> pipeline_ = std::make_shared<const PipelineView>();

  WindowMessageSink mainWindow_;
  Prompter* prompter_ = nullptr;
  std::once_flag localIpOnce_;
  std::string localIp_;
};

// Strips or adds the trailing "/" of a folder path.
std::string NormalizeFolder(const std::string& path, bool withTrailingSeparator);

}  // namespace vht
