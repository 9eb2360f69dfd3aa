// The player's preferences and their file "EnvConfig.json". The live copy is
// LauncherContext::settings, written only on the UI thread; the settings window edits
// a private copy and hands it to LauncherContext::ApplySettings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vht {

struct UserSettings {
  int32_t languageType = 0;
  std::string gamePath;  // UTF-8, no trailing separator
  bool closeToHide = false;
  bool autoUpdate = true;
  bool downloadLimit = false;
  int32_t downloadSpeed = 4096;  // KB/s, 100–10240
  bool predlcLimit = false;
  int32_t predlcSpeed = 4096;    // KB/s, 100–10240
  bool automaticStart = false;
  std::string languageCode = "en";  // derived from languageType, not stored

  // The effective caps in KB/s: the speed when its limit is on, else 0.
  int32_t EffectiveDownloadLimit() const { return downloadLimit ? downloadSpeed : 0; }
  int32_t EffectivePreDownloadLimit() const { return predlcLimit ? predlcSpeed : 0; }
};

// Reads the file into `settings`, key by key: a key is taken only when present with
// the expected type. False when the file is missing or not valid JSON.
bool LoadUserSettings(const std::string& path, UserSettings* settings);
// Writes the nine stored keys, tab-indented, replacing the file atomically.
bool SaveUserSettings(const std::string& path, const UserSettings& settings);

// What ApplySettingsChanges found and did.
struct SettingsChanges {
  bool any = false;
  bool language = false;
  bool downloadLimit = false;
  bool preDownloadLimit = false;
  std::string autostartText;  // "1" / "0" when the autostart choice changed
  std::string closeText;      // "1" (hide to tray) / "2" (exit) when it changed
};

// Copies every field of `edited` that differs into `live`, in the fixed order, and
// reports the changes. A changed autostart choice goes through `setAutostart`, whose
// answer becomes the stored value.
SettingsChanges ApplySettingsChanges(UserSettings& live, const UserSettings& edited,
                                     const std::function<bool(bool)>& setAutostart);
// The range of a speed limit in KB/s.
inline constexpr int32_t kMinSpeedKbps = 100;
inline constexpr int32_t kMaxSpeedKbps = 10240;
// The settings window's clamp for a speed field: empty or below the range gives its
// lowest value, above it its highest.
int32_t ClampSpeedInput(const std::string& text);

}  // namespace vht
