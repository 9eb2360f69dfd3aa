/*
 * Holds the launcher's shared state: folders derived from the base and module folders, user
 * settings, download log, environment config, published pipeline view, main window sink and
 * prompter. Initialize fills it in a fixed order, settings before the gid and overrides, then the
 * environment. Settings, download log and pipeline view each have their own mutex, and readers get
 * copies or shared immutable snapshots; messages for the main window go through PostToMainWindow,
 * which runs the sink on the UI thread.
 */
#include "context/launcher_context.h"

#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/relative_path.h"
#include "base/thread_registry.h"
#include "context/languages.h"
#include "context/run_overrides.h"
#include "platform/open_url.h"
#include "system/game_process.h"
#include "platform/user_locale.h"
#include "system/autostart_switch.h"

namespace vht {
namespace {

// A string or an array of strings, appended to `out`; absent or null leaves it.
void AppendUrls(const Json::Value& root, const char* key, std::vector<std::string>* out) {
  // Const lookup of a missing key gives a null value, which is neither string nor array, so
  // nothing is appended.
  const Json::Value& v = root[key];
  if (v.isString()) out->push_back(v.asString());
  if (!v.isArray()) return;
  for (const auto& item : v) {
    if (item.isString()) out->push_back(item.asString());
  }
}

}  // namespace

std::string NormalizeFolder(const std::string& path, bool withTrailingSeparator) {
  std::string out = path;
  // Example: "/opt/game" gains a "/" and an empty path becomes "/"; without the separator
  // "/opt/game//" loses both slashes while a lone "/" stays.
  if (withTrailingSeparator) {
    if (out.empty() || out.back() != '/') out += '/';
  } else {
    while (out.size() > 1 && out.back() == '/') out.pop_back();
  }
  return out;
}

LauncherContext::LauncherContext(std::string baseFolder, std::string moduleFolder)
    : baseFolder_(std::move(baseFolder)),
      moduleFolder_(moduleFolder.empty() ? ExecutableFolder() : std::move(moduleFolder)) {}

LauncherContext& LauncherContext::Instance() {
  static LauncherContext context;
  return context;
}

std::string LauncherContext::SaveFolder() const { return JoinPath(baseFolder_, kSaveFolderName); }
std::string LauncherContext::UpdateFolder() const {
  return JoinPath(baseFolder_, kUpdateFolderName);
}
std::string LauncherContext::PreDownloadFolder() const {
  return JoinPath(UpdateFolder(), kPreDownloadFolderName);
}
std::string LauncherContext::ExceptionFolder() const {
  return JoinPath(baseFolder_, kExceptionFolderName);
}
// Always ends with "/", which lets DefaultInstallFolder append the install folder name directly.
std::string LauncherContext::ModuleFolder() const { return NormalizeFolder(moduleFolder_, true); }
std::string LauncherContext::DefaultInstallFolder() const {
  return ModuleFolder() + kInstallFolderName;
}
std::string LauncherContext::SaveFile(const std::string& name) const {
  return JoinPath(SaveFolder(), name);
}

void LauncherContext::Initialize() {
  // The save folder must exist before any settings, log or gid file is read or written there.
  if (!DirectoryExists(SaveFolder())) CreateDirectoryTree(SaveFolder());
  startup_.isFirstLaunch = false;
  if (!LoadInstallPackageType()) startup_.installPackageType.clear();
  // Unreadable settings mark a first launch: the language comes from the user's locale, the game
  // path is the module folder when the game executable sits there and the default install folder
  // otherwise, and the result is saved at once.
  if (!LoadUserSettings()) {
    startup_.isFirstLaunch = true;
    settings_.languageType = LanguageIndexForLocale(platform::UserLocaleName());
    settings_.gamePath = GameExecutableExists(ModuleFolder())
                             ? NormalizeFolder(ModuleFolder(), false)
                             : DefaultInstallFolder();
    SaveUserSettings();
  }
  ui.closeChoicePending = startup_.isFirstLaunch;
  // A missing or invalid log is replaced by defaults and written back.
  if (!LoadDownloadLog()) {
    downloadLog_ = DownloadLog{};
    SaveDownloadLog();
  }
  // Runs after the settings load because the gid's fallback file lies under the game path.
  LoadGid();
  if (settings_.gamePath.empty()) settings_.gamePath = DefaultInstallFolder();

  const RunOverrides& overrides = Overrides();
  if (overrides.languageSet) {
    int index = LanguageIndexForCode(overrides.language);
    if (index >= 0) settings_.languageType = index;
  }
  startup_.channel = "AppStore";
  // Applied after the override, so even an override of "ja" ends as index 0, "en".
  if (settings_.languageType == kJapaneseIndex) settings_.languageType = 0;
  // Derived last so the code matches the index after every adjustment above.
  settings_.languageCode = LanguageCode(settings_.languageType);

  LoadEnvironment();
  startup_.fileRenames = {
      {"TARN_Data/Resources/unity_default_resources",
       "TARN_Data/Resources/unity default resources"},
      {"TARN_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex",
       "TARN_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex"},
  };
}

bool LauncherContext::LoadUserSettings() {
  return vht::LoadUserSettings(SaveFile(kUserSettingsFile), &settings_);
}

void LauncherContext::SaveUserSettings() const {
  vht::SaveUserSettings(SaveFile(kUserSettingsFile), settings_);
}

bool LauncherContext::LoadDownloadLog() {
  return vht::LoadDownloadLog(SaveFile(kDownloadLogFile), &downloadLog_);
}

DownloadLog LauncherContext::DownloadLogSnapshot() const {
  std::lock_guard lock(downloadLogMutex_);
  return downloadLog_;
}

void LauncherContext::UpdateDownloadLog(const std::function<void(DownloadLog&)>& change) {
  std::lock_guard lock(downloadLogMutex_);
  // The change runs with the log locked, so reading and updating the statistics is one step.
  change(downloadLog_);
}

void LauncherContext::SaveDownloadLog() const {
  std::lock_guard lock(downloadLogMutex_);
  vht::SaveDownloadLog(SaveFile(kDownloadLogFile), downloadLog_);
}

void LauncherContext::LoadEnvironment() { ReadEnvironmentConfig(SaveFile(kEnvironmentFile), &environment_); }

void ReadEnvironmentConfig(const std::string& path, EnvironmentConfig* config) {
  Json::Value root;
  // A missing or non-object file leaves the config as it was; present keys overwrite single values
  // while URL lists are appended to.
  if (!ReadJsonFile(path, &root) || !root.isObject()) return;
  EnvironmentConfig& env = *config;
  TakeString(root, "GateKey", &env.gateKey);
  AppendUrls(root, "GateURLs", &env.gateUrls);
  TakeBool(root, "QaGate", &env.qaGate);
  TakeBool(root, "DisableAutoEnterGame", &env.disableAutoEnterGame);
  AppendUrls(root, "DlcURLs", &env.dlcUrls);
  TakeString(root, "ActivityURL", &env.activityUrl);
  TakeInt(root, "RefreshInterval", &env.refreshInterval);
  TakeInt(root, "UpdateInterval", &env.updateInterval);
  TakeString(root, "TrackURL", &env.trackUrl);
  TakeString(root, "CaFile", &env.caFile);
  TakeString(root, "WindowsRunner", &env.windowsRunner);
  TakeInt(root, "MaxTransfers", &env.maxTransfers);
  // Zero or a negative value in the file is clamped up to 1, here and for stallSeconds below.
  if (env.maxTransfers < 1) env.maxTransfers = 1;
  TakeInt(root, "StallSeconds", &env.stallSeconds);
  if (env.stallSeconds < 1) env.stallSeconds = 1;
  TakeString(root, "Theme", &env.theme);
  // The name becomes a folder of the resource pack: anything but a plain name is ignored.
  if (!IsPlainName(env.theme)) env.theme.clear();
  AppendUrls(root, "ReleaseKeys", &env.releaseKeys);
}

bool LauncherContext::LoadInstallPackageType() {
  Json::Value root;
  // False only when the extra config cannot be read; Initialize then clears the package type.
  if (!ReadJsonFile(SaveFile(kExtraConfigFile), &root)) return false;
  TakeString(root, "install_package_type", &startup_.installPackageType);
  return true;
}

void LauncherContext::LoadGid() {
  std::string& gid = startup_.gid;
  gid.clear();
  // On failure the partly read text is dropped before falling back to the gid file in the save
  // folder under the game path.
  if (!ReadWholeFile(SaveFile(kGidFile), &gid)) {
    gid.clear();
    ReadWholeFile(JoinPath(JoinPath(settings_.gamePath, kSaveFolderName), kGidFile), &gid);
  }
}

SettingsChanges LauncherContext::ApplySettings(const UserSettings& edited) {
  std::string executable = JoinPath(moduleFolder_, kLauncherExecutable);
  SettingsChanges changes;
  UserSettings applied;
  {
    // The change, the save and the copy handed to the listener happen under one lock, so the
    // listener gets exactly what was saved.
    std::lock_guard lock(settingsMutex_);
    changes = ApplySettingsChanges(
        settings_, edited, [&](bool enabled) { return system::SetAutostart(enabled, executable); });
    if (changes.any) SaveUserSettings();
    applied = settings_;
  }
  // The flag and listener run after the lock is released, so a listener may call SettingsSnapshot.
  if (changes.language) languageChanged = true;
  if (changes.any && settingsListener_) settingsListener_(changes, applied);
  return changes;
}

void LauncherContext::StoreCloseToHide(bool closeToHide) {
  StoreAndSave([closeToHide](UserSettings& settings) { settings.closeToHide = closeToHide; });
}

void LauncherContext::StoreGamePath(const std::string& folder) {
  StoreAndSave([&folder](UserSettings& settings) { settings.gamePath = folder; });
}

void LauncherContext::StoreAndSave(const std::function<void(UserSettings&)>& change) {
  // The lock spans change and save, so two stores cannot interleave between them.
  std::lock_guard lock(settingsMutex_);
  change(settings_);
  SaveUserSettings();
}

void LauncherContext::SetSettingsListener(SettingsListener listener) {
  settingsListener_ = std::move(listener);
}

UserSettings LauncherContext::SettingsSnapshot() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

void LauncherContext::SetUiLanguageCode(const std::string& code) {
  std::lock_guard lock(settingsMutex_);
  uiLanguageCode_ = code;
}

std::string LauncherContext::UiLanguageCode() const {
  std::lock_guard lock(settingsMutex_);
  return uiLanguageCode_;
}

void LauncherContext::PublishPipeline(const StateSummary& current,
                                      const StateSummary& preDownload) {
  // The view is built before taking the lock and never changed afterwards; a reader's shared
  // pointer keeps its snapshot alive while newer views replace pipeline_.
  auto view = std::make_shared<const PipelineView>(PipelineView{current, preDownload, worker});
  std::lock_guard lock(pipelineMutex_);
  pipeline_ = std::move(view);
}

std::shared_ptr<const PipelineView> LauncherContext::Pipeline() const {
  std::lock_guard lock(pipelineMutex_);
  return pipeline_;
}

void LauncherContext::SetMainWindow(WindowMessageSink sink) { mainWindow_ = std::move(sink); }

void LauncherContext::PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam) {
  // The sink is checked when the task runs on the UI thread, so a message posted while no sink is
  // set is dropped.
  PostTask(kUiThread, [this, message, wParam, lParam] {
    if (mainWindow_) mainWindow_(message, wParam, lParam);
  });
}

void LauncherContext::SetPrompter(Prompter* prompter) { prompter_ = prompter; }

void LauncherContext::AskPlayer(const MessagePrompt& prompt, OnceCallback<void(int)> onAnswer) {
  // Wrapping the callback first means the early return below still answers it.
  PromptReply reply(std::move(onAnswer));
  if (prompter_ == nullptr) return;  // the reply answers "no" as it goes
  messageBoxOpen = true;
  messageBoxShown = true;
  prompter_->ShowMessage(prompt, std::move(reply));
}

void LauncherContext::AskPlayerToChoose(const OptionsPrompt& prompt,
                                        OnceCallback<void(int)> onAnswer) {
  PromptReply reply(std::move(onAnswer));
  if (prompter_ != nullptr) prompter_->ShowOptions(prompt, std::move(reply));
}

void LauncherContext::OpenLink(const std::string& keyOrUrl, bool byKey) {
  // Nothing opens without a main window; a key absent from ui.links, or a URL that is not a web
  // link, is ignored as well.
  if (!mainWindow_ || keyOrUrl.empty()) return;
  std::string url = keyOrUrl;
  if (byKey) {
    auto it = ui.links.find(keyOrUrl);
    if (it == ui.links.end()) return;
    url = it->second;
  }
  if (platform::IsWebLink(url)) platform::OpenWebLink(url);
}

const std::string& LauncherContext::GetLocalIp() {
  // Resolved once per context: the first IPv4 address found for the host name is kept, and a
  // failed lookup is never retried.
  std::call_once(localIpOnce_, [this] {
    char host[256] = {};
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    // One byte short of the buffer so the zeroed last byte still ends the name if gethostname
    // truncates it.
    if (::gethostname(host, sizeof host - 1) == 0 &&
        ::getaddrinfo(host, nullptr, &hints, &result) == 0 && result != nullptr) {
      char text[INET_ADDRSTRLEN] = {};
      auto* address = reinterpret_cast<sockaddr_in*>(result->ai_addr);
      if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) localIp_ = text;
    }
    // Freed only when getaddrinfo produced a list; the address text was already copied into
    // localIp_.
    if (result) ::freeaddrinfo(result);
  });
  return localIp_;
}

bool LauncherContext::GameExecutableExists(const std::string& folder) const {
  return FileExists(JoinPath(folder, system::kGameExecutableName));
}

}  // namespace vht
