/*
 * Fills the process-wide context from the files under save in a fixed order: settings, download
 * log, player id, then gate config, with defaults written back for a settings or log file that
 * fails to load. Afterwards settings change only through ApplySettings under the mutex, other
 * threads take copies, and window messages and links reach the UI thread only through the stored
 * sink and opener.
 */
#include "app/launcher_context.h"

#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "app/language_table.h"
#include "app/run_overrides.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "net/download_manager.h"
#include "net/event_reporter.h"
#include "platform/open_url.h"
#include "platform/user_locale.h"
#include "system/autostart_switch.h"

namespace vht {
namespace {

// A string or an array of strings, appended to `out`; absent or null leaves it.
void AppendUrls(const Json::Value& root, const char* key, std::vector<std::string>* out) {
  // A string adds one entry; an array adds each string item and skips the rest; any other type
  // adds nothing. Entries go after what `out` already holds.
  const Json::Value& v = root[key];
  if (v.isString()) out->push_back(v.asString());
  if (!v.isArray()) return;
  for (const auto& item : v) {
    if (item.isString()) out->push_back(item.asString());
  }
}

}  // namespace

// Adds one '/' if missing, or strips every trailing '/' but keeps a lone root: "/a/b//" becomes
// "/a/b", "/" stays "/", and an empty path with a separator becomes "/".
std::string NormalizeFolder(const std::string& path, bool withTrailingSeparator) {
  std::string out = path;
  if (withTrailingSeparator) {
    if (out.empty() || out.back() != '/') out += '/';
  } else {
    while (out.size() > 1 && out.back() == '/') out.pop_back();
  }
  return out;
}

// An empty module folder falls back to the executable's folder.
LauncherContext::LauncherContext(std::string baseFolder, std::string moduleFolder)
    : baseFolder_(std::move(baseFolder)),
      moduleFolder_(moduleFolder.empty() ? ExecutableFolder() : std::move(moduleFolder)) {}

LauncherContext& LauncherContext::Instance() {
  // Built on the first call; every later call returns the same object.
  static LauncherContext context;
  return context;
}

std::string LauncherContext::SaveFolder() const { return JoinPath(baseFolder_, "save"); }
std::string LauncherContext::UpdateFolder() const { return JoinPath(baseFolder_, "update"); }
std::string LauncherContext::PreDownloadFolder() const {
  return JoinPath(UpdateFolder(), "predownload");
}
std::string LauncherContext::ExceptionFolder() const { return JoinPath(baseFolder_, "exception"); }
std::string LauncherContext::ModuleFolder() const { return NormalizeFolder(moduleFolder_, true); }
std::string LauncherContext::DefaultInstallFolder() const {
  // ModuleFolder already ends with '/', so the name is appended directly: "/opt/l" gives
  // "/opt/l/Varnholt Game".
  return ModuleFolder() + "Varnholt Game";
}
std::string LauncherContext::SaveFile(const std::string& name) const {
  return JoinPath(SaveFolder(), name);
}

void LauncherContext::Initialize() {
  if (!DirectoryExists(SaveFolder())) CreateDirectoryTree(SaveFolder());
  // Both flags start false and become true only when the settings fail to load below.
  isFirstLaunch = closeChoicePending = false;
  // An unreadable extra_config.txt leaves no package type.
  if (!LoadInstallPackageType()) installPackageType.clear();
  // Missing or unreadable settings count as a first launch. The language comes from the user
  // locale. The game path is the module folder itself when the game's executable sits there,
  // otherwise the default install folder. These defaults are saved at once.
  if (!LoadUserSettings()) {
    isFirstLaunch = closeChoicePending = true;
    settings.languageType = LanguageIndexForLocale(platform::UserLocaleName());
    settings.gamePath = GameExecutableExists(ModuleFolder())
                            ? NormalizeFolder(ModuleFolder(), false)
                            : DefaultInstallFolder();
    SaveUserSettings();
  }
  // An unreadable log is replaced by an empty one, which is saved immediately.
  if (!LoadDownloadLog()) {
    downloadLog = DownloadLog{};
    SaveDownloadLog();
  }
  // Runs after the settings load, so the fallback to the game folder's copy uses the loaded game
  // path.
  LoadGid();
  if (settings.gamePath.empty()) settings.gamePath = DefaultInstallFolder();

  const RunOverrides& overrides = Overrides();
  // A language from the command line wins over the saved one, but only when its code maps to a
  // known index.
  if (overrides.languageSet) {
    int index = LanguageIndexForCode(overrides.language);
    if (index >= 0) settings.languageType = index;
  }
  channel = "AppStore";
  // This runs after the override, so the Japanese index becomes index 0 however it was chosen; the
  // language code is derived only from the final index.
  if (settings.languageType == kJapaneseIndex) settings.languageType = 0;
  settings.languageCode = LanguageCode(settings.languageType);

  LoadGateConfig();
  fileRenames = {
      {"TARN_Data/Resources/unity_default_resources",
       "TARN_Data/Resources/unity default resources"},
      {"TARN_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex",
       "TARN_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex"},
  };
}

bool LauncherContext::LoadUserSettings() {
  return vht::LoadUserSettings(SaveFile("EnvConfig.json"), &settings);
}

void LauncherContext::SaveUserSettings() {
  vht::SaveUserSettings(SaveFile("EnvConfig.json"), settings);
}

bool LauncherContext::LoadDownloadLog() {
  return vht::LoadDownloadLog(SaveFile("Log.json"), &downloadLog);
}

void LauncherContext::SaveDownloadLog() { vht::SaveDownloadLog(SaveFile("Log.json"), downloadLog); }

void LauncherContext::LoadGateConfig() {
  Json::Value root;
  // A missing, unreadable or non-object file leaves every environment field as it was; the URL
  // lists are appended to, not replaced.
  if (!ReadJsonFile(SaveFile("setting.json"), &root) || !root.isObject()) return;
  TakeString(root, "GateKey", &gateKey);
  AppendUrls(root, "GateURLs", &gateUrls);
  TakeBool(root, "QaGate", &qaGate);
  TakeBool(root, "DisableAutoEnterGame", &disableAutoEnterGame);
  AppendUrls(root, "DlcURLs", &dlcUrls);
  TakeString(root, "ActivityURL", &activityUrl);
  TakeInt(root, "RefreshInterval", &refreshInterval);
  TakeInt(root, "UpdateInterval", &updateInterval);
  TakeString(root, "TrackURL", &trackUrl);
  TakeString(root, "CaFile", &caFile);
  TakeString(root, "WindowsRunner", &windowsRunner);
}

bool LauncherContext::LoadInstallPackageType() {
  Json::Value root;
  // Returns true once the file is read, whether or not it names a package type.
  if (!ReadJsonFile(SaveFile("extra_config.txt"), &root)) return false;
  TakeString(root, "install_package_type", &installPackageType);
  return true;
}

void LauncherContext::LoadGid() {
  gid.clear();
  // Falls back to save/gid.txt in the game folder; clearing first means the fallback starts from
  // an empty id.
  if (!ReadWholeFile(SaveFile("gid.txt"), &gid)) {
    gid.clear();
    ReadWholeFile(JoinPath(settings.gamePath, "save/gid.txt"), &gid);
  }
}

SettingsChanges LauncherContext::ApplySettings(const UserSettings& edited) {
  // The executable path is built before the lock, so only the comparison and the autostart switch
  // run while it is held.
  std::string executable = JoinPath(moduleFolder_, kLauncherExecutable);
  SettingsChanges changes;
  {
    // The lock covers only this call, so a worker's SettingsSnapshot never sees a half-applied
    // edit. The save, the speed limits and the report follow after the lock is released.
    std::lock_guard lock(settingsMutex_);
    changes = ApplySettingsChanges(
        settings, edited, [&](bool enabled) { return system::SetAutostart(enabled, executable); });
  }
  if (changes.any) SaveUserSettings();
  net::DownloadManager& downloads = net::DownloadManager::Instance();
  // A limit is reapplied only for the job mode whose limit changed.
  if (changes.downloadLimit) downloads.ApplySpeedLimit(net::JobMode::kNormal);
  if (changes.preDownloadLimit) downloads.ApplySpeedLimit(net::JobMode::kPreDownload);
  // This flag is only raised here, never cleared.
  if (changes.language) languageChanged = true;
  if (changes.any) {
    // The report is built and sent on the worker.
    downloads.Reports().ReportSettings({changes.autostartText, changes.closeText,
                                        settings.EffectiveDownloadLimit(),
                                        settings.EffectivePreDownloadLimit()});
  }
  return changes;
}

UserSettings LauncherContext::SettingsSnapshot() const {
  std::lock_guard lock(settingsMutex_);
  return settings;
}

void LauncherContext::SetUiLanguageCode(const std::string& code) {
  std::lock_guard lock(settingsMutex_);
  uiLanguageCode_ = code;
}

std::string LauncherContext::UiLanguageCode() const {
  std::lock_guard lock(settingsMutex_);
  return uiLanguageCode_;
}

void LauncherContext::SetMainWindow(WindowMessageSink sink) { mainWindow_ = std::move(sink); }

void LauncherContext::PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam) {
  // `mainWindow_` is read when the task runs on the UI thread, so a message posted while no sink
  // is set is dropped.
  PostTask(kUiThread, [this, message, wParam, lParam] {
    if (mainWindow_) mainWindow_(message, wParam, lParam);
  });
}

void LauncherContext::OpenLink(const std::string& keyOrUrl, bool byKey) {
  // Nothing opens without a main window, for an empty argument, an unknown key, or a target that
  // is not a web link.
  if (!mainWindow_ || keyOrUrl.empty()) return;
  std::string url = keyOrUrl;
  if (byKey) {
    auto it = links.find(keyOrUrl);
    if (it == links.end()) return;
    url = it->second;
  }
  if (!platform::IsWebLink(url)) return;
  // A set opener takes the place of the platform's browser call.
  if (linkOpener_) {
    linkOpener_(url);
  } else {
    platform::OpenWebLink(url);
  }
}

const std::string& LauncherContext::GetLocalIp() {
  std::call_once(localIpOnce_, [this] {
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // NUL-terminated even if it is cut short.
    char host[256] = {};
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    // Only the first IPv4 result is used. On any failure localIp_ stays empty, and call_once keeps
    // it empty for the life of the process.
    if (::gethostname(host, sizeof host - 1) == 0 &&
        ::getaddrinfo(host, nullptr, &hints, &result) == 0 && result != nullptr) {
      char text[INET_ADDRSTRLEN] = {};
      auto* address = reinterpret_cast<sockaddr_in*>(result->ai_addr);
      if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) localIp_ = text;
    }
    if (result) ::freeaddrinfo(result);
  });
  // The reference stays valid for the context's lifetime.
  return localIp_;
}

bool LauncherContext::GameExecutableExists(const std::string& folder) const {
  return FileExists(JoinPath(folder, kGameExecutable));
}

}  // namespace vht
