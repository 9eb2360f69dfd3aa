/*
 * Loads and saves the player's preferences as a flat JSON object, merges an edited copy into the
 * live one, and clamps typed speed values. Loading keeps the current value of any key that is
 * absent or has the wrong type. ApplySettingsChanges compares field by field and records which
 * groups changed, so the caller reacts only to those.
 */
#include "context/user_settings.h"

#include <algorithm>
#include <cstdlib>

#include "context/languages.h"
#include "base/json_util.h"

namespace vht {

bool LoadUserSettings(const std::string& path, UserSettings* s) {
  Json::Value root;
  // A failed read returns before any Take call, so `s` keeps every value it had.
  if (!ReadJsonFile(path, &root)) return false;
  // languageCode is neither read nor written to the file, so loading leaves it as it was even when
  // languageType changes.
  TakeInt(root, "languageType", &s->languageType);
  TakeString(root, "gamePath", &s->gamePath);
  TakeBool(root, "closeToHide", &s->closeToHide);
  TakeBool(root, "autoUpdate", &s->autoUpdate);
  TakeBool(root, "downloadLimit", &s->downloadLimit);
  TakeInt(root, "downloadSpeed", &s->downloadSpeed);
  TakeBool(root, "predlcLimit", &s->predlcLimit);
  TakeInt(root, "predlcSpeed", &s->predlcSpeed);
  TakeBool(root, "automaticStart", &s->automaticStart);
  return true;
}

bool SaveUserSettings(const std::string& path, const UserSettings& s) {
  Json::Value root(Json::objectValue);
  root["languageType"] = s.languageType;
  root["gamePath"] = s.gamePath;
  root["closeToHide"] = s.closeToHide;
  root["autoUpdate"] = s.autoUpdate;
  root["downloadLimit"] = s.downloadLimit;
  root["downloadSpeed"] = s.downloadSpeed;
  root["predlcLimit"] = s.predlcLimit;
  root["predlcSpeed"] = s.predlcSpeed;
  root["automaticStart"] = s.automaticStart;
  return WriteJsonFile(path, root);
}

SettingsChanges ApplySettingsChanges(UserSettings& live, const UserSettings& edited,
                                     const std::function<bool(bool)>& setAutostart) {
  SettingsChanges c;
  if (edited.languageType != live.languageType) {
    live.languageType = edited.languageType;
    // Keeps the derived code in step with the type, since the file never stores it.
    live.languageCode = LanguageCode(edited.languageType);
    c.any = c.language = true;
  }
  if (edited.gamePath != live.gamePath) {
    live.gamePath = edited.gamePath;
    c.any = true;
  }
  if (edited.closeToHide != live.closeToHide) {
    live.closeToHide = edited.closeToHide;
    c.closeText = edited.closeToHide ? "1" : "2";
    c.any = true;
  }
  // A speed and its limit switch share one mark: changing either or both sets that flag, e.g. 4096
  // to 2048 KB/s with the switch untouched still reports downloadLimit.
  auto take = [&c](auto& field, const auto& value, bool& mark) {
    if (field == value) return;
    field = value;
    mark = c.any = true;
  };
  take(live.downloadSpeed, edited.downloadSpeed, c.downloadLimit);
  take(live.downloadLimit, edited.downloadLimit, c.downloadLimit);
  take(live.predlcSpeed, edited.predlcSpeed, c.preDownloadLimit);
  take(live.predlcLimit, edited.predlcLimit, c.preDownloadLimit);
  if (edited.automaticStart != live.automaticStart) {
    // The stored value is setAutostart's answer, not the edited one: turning autostart on when
    // setAutostart returns false keeps false, yet reports any with autostartText "0".
    live.automaticStart = setAutostart(edited.automaticStart);
    c.autostartText = live.automaticStart ? "1" : "0";
    c.any = true;
  }
  if (edited.autoUpdate != live.autoUpdate) {
    live.autoUpdate = edited.autoUpdate;
    c.any = true;
  }
  return c;
}

int32_t ClampSpeedInput(const std::string& text) {
  if (text.empty()) return kMinSpeedKbps;
  char* end = nullptr;
  // strtol reads leading digits only: "12ab" gives 12 and is raised to 100, text with no number
  // gives 0 and becomes 100, "20000" becomes 10240, and an overflow returns LONG_MAX, which also
  // becomes 10240.
  long value = std::strtol(text.c_str(), &end, 10);
  return static_cast<int32_t>(std::clamp<long>(value, kMinSpeedKbps, kMaxSpeedKbps));
}

}  // namespace vht
