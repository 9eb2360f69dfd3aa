/*
 * Builds each report from a ReportInputs snapshot: Document starts a JSON object with log_type and
 * game_id, each payload function adds its members and writes it compactly, and AttributionQuery
 * joins key=value pairs into a URL query instead. Event times come from EventTimeAt and speeds are
 * turned into MiB/s text. Some members appear only for certain action ids, event names or steps,
 * or only for settings that changed.
 */
#include "base/human_format.h"
#include "net/report_payloads.h"

#include <json/value.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "base/json_util.h"
#include "net/url_rules.h"

namespace vht::net {
namespace {

constexpr char kGameId[] = "_VHT_GAME_";
constexpr char kPackageName[] = "com.quellbrook.vht.pc.int";

// Lowercases ASCII letters only; every other byte, including those of UTF-8 sequences, passes
// unchanged.
std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}


// Divides by 1048576 bytes per MiB before formatting, so 3145728 bytes/s becomes 3.0.
std::string MiBPerSecond(int64_t bytesPerSecond) {
  return FormatThreeDecimals(static_cast<double>(bytesPerSecond) / 1048576.0);
}

// The members every tracking document starts with.
Json::Value Document(const char* logType) {
  Json::Value doc(Json::objectValue);
  doc["log_type"] = logType;
  doc["game_id"] = kGameId;
  return doc;
}

void AddEventTime(Json::Value* doc, const EventTime& time) {
  (*doc)["event_date"] = time.date;
  (*doc)["event_time"] = time.dateTime;
}

// Only the lowest speed's file is named; the highest speed has no location member.
void AddSpeedExtremes(Json::Value* doc, const SpeedExtremes& speeds) {
  (*doc)["lowest_speed"] = MiBPerSecond(speeds.lowest);
  (*doc)["highest_speed"] = MiBPerSecond(speeds.highest);
  (*doc)["lowest_speed_location"] = speeds.lowestFile;
}

// Detail reports carry speed, size, download time and the speed extremes only for these action
// ids.
bool CarriesTransferFigures(const std::string& actionId) {
  return actionId == "15" || actionId == "17" || actionId == "22";
}

// Attribution queries carry event_value1 to event_value3 only for these three event names.
bool CarriesEventValues(const std::string& eventName) {
  return eventName == "click_launch_pause_game" || eventName == "download_game_finish" ||
         eventName == "update_game_finish";
}

}  // namespace

EventTime EventTimeAt(std::time_t when) {
  std::tm utc{};
  // UTC, so both texts agree with unixSeconds whatever the machine's time zone.
  gmtime_r(&when, &utc);
  char date[32], clock[32];
  // tm_year counts from 1900 and tm_mon from 0, so January prints as 01.
  std::snprintf(date, sizeof date, "%4d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  return EventTime{date, std::string(date) + " " + clock, static_cast<int64_t>(when)};
}

std::string UiClickPayload(const ReportInputs& in, const std::string& uiType,
                           const std::string& action) {
  Json::Value doc = Document("qbrolepcstarteruiclick");
  doc["install_package_type"] = in.launcher.installPackageType;
  doc["pc_id"] = in.machine.pcId;
  doc["uitype"] = uiType;
  // The action is sent lowercased; uiType goes out as given.
  doc["action"] = Lowercase(action);
  AddEventTime(&doc, in.time);
  return WriteJsonCompact(doc);
}

std::string DetailPayload(const ReportInputs& in, const std::string& actionId,
                          const std::string& speedText, const std::string& sizeText,
                          const std::string& timeText) {
  Json::Value doc = Document("qbrolepclauncherdetail");
  // Both idfa and machine_guid carry the machine GUID.
  doc["idfa"] = in.machine.machineGuid;
  doc["machine_guid"] = in.machine.machineGuid;
  doc["install_package_type"] = in.launcher.installPackageType;
  doc["channel"] = in.launcher.gid;
  doc["game_version"] = in.launcher.localGameVersion;
  doc["download_game_version"] = in.launcher.remoteGameVersion;
  doc["language"] = in.launcher.languageCode;
  doc["cpu"] = in.machine.cpu;
  doc["system_type"] = "win";
  doc["system_ver"] = in.machine.osVersion;
  doc["action_id"] = actionId;
  // An unknown country leaves the member out rather than sending an empty string.
  if (!in.machine.country.empty()) doc["country"] = in.machine.country;
  if (CarriesTransferFigures(actionId)) {
    doc["speed"] = speedText;
    doc["size"] = sizeText;
    doc["download_time"] = timeText;
    AddSpeedExtremes(&doc, in.speeds);
  }
  AddEventTime(&doc, in.time);
  return WriteJsonCompact(doc);
}

std::string LauncherPayload(const ReportInputs& in, const LauncherEvent& event) {
  const LauncherFacts& facts = in.launcher;
  // Lowercased before the comparison, so a step given as PRE_INSTALL also counts as pre_install.
  std::string step = Lowercase(event.step);
  bool preInstall = step == "pre_install";
  Json::Value doc = Document("qbrolepclauncher");
  doc["machine_guid"] = in.machine.machineGuid;
  doc["pc_id"] = in.machine.pcId;
  doc["install_package_type"] = facts.installPackageType;
  doc["action_type"] = Lowercase(event.actionType);
  doc["step"] = step;
  AddEventTime(&doc, in.time);
  doc["language"] = facts.languageCode;
  doc["install_game_path"] = facts.gamePath;
  doc["install_launcher_path"] = facts.launcherFolder;
  doc["speed"] = event.speedText;
  doc["limit_speed"] = std::to_string(facts.downloadSpeedSetting);
  doc["size"] = event.sizeText;
  doc["ip"] = facts.localIp;
  doc["system_language"] = facts.uiLanguageCode;
  doc["system"] = in.machine.osProductName;
  AddSpeedExtremes(&doc, in.speeds);
  doc["game_version"] = facts.localGameVersion;
  // Unlike the detail report, the download version here is the last remote version.
  doc["download_game_version"] = facts.lastRemoteVersion;
  doc["left_capacity"] = FormatThreeDecimals(facts.freeGameDiskGiB);
  bool startedGame = event.printInfo == "rungame";
  // if_install_play exists only on pre_install. It is -1 when no matching pre-downloaded release
  // exists. Otherwise it is 1 when this event starts the game (print_info rungame) or the game
  // already runs, and 0 in any other case.
  if (preInstall) {
    doc["if_install_play"] =
        !facts.preDownloadMatches ? "-1" : (startedGame || facts.gameRunning ? "1" : "0");
  }
  // A pre_install event whose print_info is rungame sends print_info empty, because
  // if_install_play already tells of the start; every other event keeps its print_info.
  doc["print_info"] = preInstall && startedGame ? std::string() : event.printInfo;
  return WriteJsonCompact(doc);
}

std::string SettingsPayload(const ReportInputs& in, const SettingsChange& change) {
  Json::Value doc = Document("qbrolepcstartersetting");
  doc["pc_id"] = in.machine.pcId;
  doc["language"] = in.launcher.languageCode;
  doc["machine_guid"] = in.machine.machineGuid;
  doc["install_package_type"] = in.launcher.installPackageType;
  // Unchanged settings leave their member out; the two limits are always sent as decimal text.
  if (!change.autostartText.empty()) doc["if_autostart"] = change.autostartText;
  if (!change.closeText.empty()) doc["close_set"] = change.closeText;
  doc["install_speed_limit"] = std::to_string(change.downloadLimitKb);
  doc["pre_install_speed_limit"] = std::to_string(change.predownloadLimitKb);
  AddEventTime(&doc, in.time);
  return WriteJsonCompact(doc);
}

std::string AttributionQuery(const ReportInputs& in, const AttributionEvent& event) {
  // A vector, not a map, so the members keep this order in the query.
  std::vector<std::pair<const char*, std::string>> members = {
      {"activity_kind", "pc_starter"},
      {"install_package_type", in.launcher.installPackageType},
      {"uuid", in.machine.machineGuid},
      {"gid", in.launcher.gid},
      {"app_version", in.launcher.localGameVersion},
      {"app_id", kPackageName},
      {"app_name", kPackageName},
      {"package_name", kPackageName},
      {"created_at", std::to_string(in.time.unixSeconds)},
      {"store", "pc"},
      {"game_id", kGameId},
      {"ip_address", in.launcher.localIp},
      {"language", in.launcher.languageCode},
      {"os_version", in.machine.osVersion},
      {"event_name", event.eventName},
  };
  if (CarriesEventValues(event.eventName)) {
    members.insert(members.end(), {{"event_value1", event.value1},
                                   {"event_value2", event.value2},
                                   {"event_value3", event.value3}});
  }
  // cpu_type stays last, after the event values when those are added.
  members.emplace_back("cpu_type", in.machine.cpu);
  std::string query;
  for (const auto& [key, value] : members) {
    if (!query.empty()) query += '&';
    query += key;
    query += '=';
    // Keys are written as they are and only values are encoded. Pairs are joined with & and have
    // no leading separator, so two members give k1=v1&k2=v2.
    query += UrlEncode(value);
  }
  return query;
}

}  // namespace vht::net
