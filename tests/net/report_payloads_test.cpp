// The four tracking documents and the attribution query, member by member.
#include <gtest/gtest.h>

#include <map>

#include "base/json_util.h"
#include "net/report_payloads.h"

namespace vht::net {
namespace {

using Members = std::map<std::string, std::string>;

// Every payload test starts from these inputs. The local, remote and last remote versions differ
// (1_2_3, 1_2_4, 1_2_5), so each expected document shows which one a payload reads. The speeds of
// 1048576 and 3 * 1048576 bytes come out as "1.000" and "3.000".
ReportInputs SampleInputs() {
  ReportInputs in;
  in.launcher.gid = "gid-42";
  in.launcher.installPackageType = "full";
  in.launcher.languageCode = "fr";
  in.launcher.uiLanguageCode = "fr";
  in.launcher.localGameVersion = "1_2_3";
  in.launcher.remoteGameVersion = "1_2_4";
  in.launcher.lastRemoteVersion = "1_2_5";
  in.launcher.gamePath = "/games/Varnholt Spiel";
  in.launcher.localIp = "10.0.0.7";
  in.launcher.downloadSpeedSetting = 4096;
  // Comes out as left_capacity "12.346", rounded to three decimals.
  in.launcher.freeGameDiskGiB = 12.3456;
  in.machine = {"guid-1", "pc-9", "Test CPU @ 3GHz", "6.1.0", "Debian GNU/Linux 12", "DE"};
  in.time = EventTimeAt(1700000000);
  in.speeds = {1048576, 3 * 1048576, "update/big.pak"};
  return in;
}

// Every member must be a string; the document must hold exactly `expected`.
Members Parse(const std::string& json) {
  Json::Value doc;
  EXPECT_TRUE(ParseJson(json, &doc)) << json;
  // A payload must be one line of JSON.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  Members members;
  // Gathering into a std::map makes the comparison ignore member order.
  for (const std::string& key : doc.getMemberNames()) {
    EXPECT_TRUE(doc[key].isString()) << key;
    members[key] = doc[key].asString();
  }
  return members;
}

// 1700000000 seconds after the epoch is 22:13:20 on 2023-11-14 in UTC, so no local offset may leak
// into either string.
TEST(ReportPayloadsTest, EventTimeIsUtc) {
  EventTime t = EventTimeAt(1700000000);
  EXPECT_EQ(t.date, "2023-11-14");
  EXPECT_EQ(t.dateTime, "2023-11-14 22:13:20");
  EXPECT_EQ(t.unixSeconds, 1700000000);
}

// "Install" becomes "install", while the uitype "click_button" is copied as given. game_id is the
// literal "_VHT_GAME_", not a field of the inputs.
TEST(ReportPayloadsTest, UiClickLowercasesTheAction) {
  EXPECT_EQ(Parse(UiClickPayload(SampleInputs(), "click_button", "Install")),
            (Members{{"log_type", "qbrolepcstarteruiclick"},
                     {"game_id", "_VHT_GAME_"},
                     {"install_package_type", "full"},
                     {"pc_id", "pc-9"},
                     {"uitype", "click_button"},
                     {"action", "install"},
                     {"event_date", "2023-11-14"},
                     {"event_time", "2023-11-14 22:13:20"}}));
}

// idfa and machine_guid both take the machine guid, channel takes the gid, and
// download_game_version takes the remote version 1_2_4. system_type stays "win" although the
// machine reports Debian.
TEST(ReportPayloadsTest, DetailCarriesTransferFiguresOnlyForTheirActions) {
  const Members common = {{"log_type", "qbrolepclauncherdetail"},
                          {"game_id", "_VHT_GAME_"},
                          {"idfa", "guid-1"},
                          {"machine_guid", "guid-1"},
                          {"install_package_type", "full"},
                          {"channel", "gid-42"},
                          {"game_version", "1_2_3"},
                          {"download_game_version", "1_2_4"},
                          {"language", "fr"},
                          {"cpu", "Test CPU @ 3GHz"},
                          {"system_type", "win"},
                          {"system_ver", "6.1.0"},
                          {"country", "DE"},
                          {"event_date", "2023-11-14"},
                          {"event_time", "2023-11-14 22:13:20"}};
  // These actions drop the speed, size and time arguments even though they are passed.
  for (const char* id : {"13", "14", "16", "23"}) {
    Members expected = common;
    expected["action_id"] = id;
    EXPECT_EQ(Parse(DetailPayload(SampleInputs(), id, "1.5", "2.0", "30")), expected) << id;
  }
  // Only these actions add the three arguments plus the lowest and highest speeds and where the
  // lowest one happened.
  for (const char* id : {"15", "17", "22"}) {
    Members expected = common;
    expected["action_id"] = id;
    expected["speed"] = "1.5";
    expected["size"] = "2.0";
    expected["download_time"] = "30";
    expected["lowest_speed"] = "1.000";
    expected["highest_speed"] = "3.000";
    expected["lowest_speed_location"] = "update/big.pak";
    EXPECT_EQ(Parse(DetailPayload(SampleInputs(), id, "1.5", "2.0", "30")), expected) << id;
  }
  // An empty country leaves the member out rather than sending an empty string.
  ReportInputs noCountry = SampleInputs();
  noCountry.machine.country.clear();
  EXPECT_EQ(Parse(DetailPayload(noCountry, "13", "", "", "")).count("country"), 0u);
}

// Unlike the detail document, download_game_version here takes the last remote version (1_2_5).
// limit_speed is the speed setting, install_launcher_path is ".", and action_type and step are
// lowercased.
TEST(ReportPayloadsTest, LauncherEventAndItsPreInstallRule) {
  LauncherEvent event{"", "0.500", "0.100", "Pause", "Update"};
  Members expected = {{"log_type", "qbrolepclauncher"},
                      {"game_id", "_VHT_GAME_"},
                      {"machine_guid", "guid-1"},
                      {"pc_id", "pc-9"},
                      {"install_package_type", "full"},
                      {"action_type", "pause"},
                      {"step", "update"},
                      {"event_date", "2023-11-14"},
                      {"event_time", "2023-11-14 22:13:20"},
                      {"language", "fr"},
                      {"install_game_path", "/games/Varnholt Spiel"},
                      {"install_launcher_path", "."},
                      {"speed", "0.500"},
                      {"limit_speed", "4096"},
                      {"size", "0.100"},
                      {"ip", "10.0.0.7"},
                      {"system_language", "fr"},
                      {"system", "Debian GNU/Linux 12"},
                      {"lowest_speed", "1.000"},
                      {"highest_speed", "3.000"},
                      {"lowest_speed_location", "update/big.pak"},
                      {"game_version", "1_2_3"},
                      {"download_game_version", "1_2_5"},
                      {"left_capacity", "12.346"},
                      {"print_info", ""}};
  EXPECT_EQ(Parse(LauncherPayload(SampleInputs(), event)), expected);

  struct Case {
    const char* printInfo;
    bool preDownloadMatches;
    bool gameRunning;
    const char* ifInstallPlay;
    const char* printed;
  };
  // In the pre_install step, a pre-download mismatch gives "-1" whatever else holds. Otherwise the
  // result is "1" when the print info is "rungame" or the game runs, and "0" otherwise. "rungame"
  // is consumed and printed as empty, while "clicked" is kept.
  const Case cases[] = {
      {"rungame", true, false, "1", ""},  {"", true, true, "1", ""},
      {"", true, false, "0", ""},         {"rungame", false, true, "-1", ""},
      {"clicked", true, false, "0", "clicked"},
  };
  // Each case starts from fresh inputs, so flags set by one case do not carry into the next.
  for (const Case& c : cases) {
    ReportInputs in = SampleInputs();
    in.launcher.preDownloadMatches = c.preDownloadMatches;
    in.launcher.gameRunning = c.gameRunning;
    Members got = Parse(LauncherPayload(in, {c.printInfo, "", "", "", "pre_install"}));
    EXPECT_EQ(got["if_install_play"], c.ifInstallPlay) << c.printInfo << c.gameRunning;
    EXPECT_EQ(got["print_info"], c.printed);
  }
  // Other steps keep the print info and have no if_install_play.
  Members exception = Parse(LauncherPayload(SampleInputs(), {"rungame", "", "", "exception", ""}));
  EXPECT_EQ(exception.count("if_install_play"), 0u);
  EXPECT_EQ(exception["print_info"], "rungame");
}

// The two speed limits always appear, even when 0. if_autostart and close_set appear only when
// their strings are non-empty, so "0" still counts as a change.
TEST(ReportPayloadsTest, SettingsNameOnlyWhatChanged) {
  const Members common = {{"log_type", "qbrolepcstartersetting"},
                          {"game_id", "_VHT_GAME_"},
                          {"pc_id", "pc-9"},
                          {"language", "fr"},
                          {"machine_guid", "guid-1"},
                          {"install_package_type", "full"},
                          {"install_speed_limit", "2048"},
                          {"pre_install_speed_limit", "0"},
                          {"event_date", "2023-11-14"},
                          {"event_time", "2023-11-14 22:13:20"}};
  EXPECT_EQ(Parse(SettingsPayload(SampleInputs(), {"", "", 2048, 0})), common);
  Members both = common;
  both["if_autostart"] = "0";
  both["close_set"] = "2";
  EXPECT_EQ(Parse(SettingsPayload(SampleInputs(), {"0", "2", 2048, 0})), both);
}

// The members come in a fixed order, so the whole string is compared. app_id, app_name and
// package_name share one value, created_at is the unix time, and the CPU text is percent-encoded
// (space %20, @ %40).
TEST(ReportPayloadsTest, AttributionQueryKeepsItsOrderAndEncodesValues) {
  ReportInputs in = SampleInputs();
  const std::string head =
      "activity_kind=pc_starter&install_package_type=full&uuid=guid-1&gid=gid-42"
      "&app_version=1_2_3&app_id=com.quellbrook.vht.pc.int&app_name=com.quellbrook.vht.pc.int"
      "&package_name=com.quellbrook.vht.pc.int&created_at=1700000000&store=pc"
      "&game_id=_VHT_GAME_&ip_address=10.0.0.7&language=fr&os_version=6.1.0";
  EXPECT_EQ(AttributionQuery(in, {"click_launch_start_open", "x", "y", "z"}),
            head + "&event_name=click_launch_start_open&cpu_type=Test%20CPU%20%40%203GHz");
  // Only these three events carry event_value1 to event_value3. An "&" inside a value is encoded
  // as %26, so it cannot split the query.
  for (const char* name : {"click_launch_pause_game", "download_game_finish", "update_game_finish"}) {
    EXPECT_EQ(AttributionQuery(in, {name, "1.5", "2&3", "40"}),
              head + "&event_name=" + name +
                  "&event_value1=1.5&event_value2=2%263&event_value3=40"
                  "&cpu_type=Test%20CPU%20%40%203GHz");
  }
}

}  // namespace
}  // namespace vht::net
