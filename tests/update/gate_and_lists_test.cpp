// The gate's request paths and answers, the apply list, and the idle timers' periods:
// the pure rules the states build on.
#include <gtest/gtest.h>

#include "base/file_util.h"
#include "support/temp_dir.h"
#include "update/apply_list.h"
#include "update/gate.h"
#include "update/states/enter_game_state.h"

namespace vht {
namespace {

TEST(GateTest, RequestPathsLoseEveryWhiteSpaceAndFallBackToTheInstalledVersion) {
  EnvironmentConfig environment;
  // No version and no gate key give the key "WIN10_" with nothing after it, and "host 1\t" loses
  // its space and tab to become "host1".
  EXPECT_EQ(BuildGatePath(environment, "", "host 1\t"), "get/urls?key=WIN10_&udid=host1");
  EXPECT_EQ(BuildGatePath(environment, "1_2_3", "h"), "get/urls?key=WIN10_1_2_3&udid=h");
  // A configured key takes the place of the WIN10_ key and the version, trimmed to "mykey"; the QA
  // flag adds is_qa=true at the end of the path.
  environment.gateKey = " my key ";
  environment.qaGate = true;
  EXPECT_EQ(BuildGatePath(environment, "1_2_3", "h"), "get/urls?key=mykey&udid=h&is_qa=true");
  EXPECT_EQ(BuildPreDownloadPath("a b\nc"), "pre_download?udid=abc");
}

TEST(GateTest, ContentAddressesFromAStringOrAnArray) {
  struct Case {
    const char* answer;
    bool ok;
    std::vector<std::string> content;
    std::vector<std::string> preDownload;
  };
  // The third case shows that an array member that is not a string is skipped, and that the
  // pre-download address comes from Others, which is itself JSON carried as a string.
  const Case cases[] = {
      {R"({"DlcAddr": "http://a/"})", true, {"http://a/"}, {}},
      {R"({"DlcAddr": ["http://a/"]})", true, {"http://a/"}, {}},
      {R"({"DlcAddr": ["http://a/", 3, "http://b/"], "Others": "{\"PreDlcAddr\": \"http://p/\"}"})",
       true, {"http://a/", "http://b/"}, {"http://p/"}},
      {R"({"DlcAddr": []})", false, {}, {}},
      {R"(not json)", false, {}, {}},
  };
  // Both outputs start with a stale entry, so each case also shows that parsing replaces them
  // rather than appending; on failure both end empty.
  for (const Case& c : cases) {
    std::vector<std::string> content{"stale"};
    std::vector<std::string> preDownload{"stale"};
    std::string error;
    EXPECT_EQ(ParseDlcAddresses(c.answer, &content, &preDownload, &error, true), c.ok) << c.answer;
    EXPECT_EQ(content, c.content) << c.answer;
    EXPECT_EQ(preDownload, c.preDownload) << c.answer;
    // Every failure, an empty array as much as text that is not JSON, reports the same error text.
    EXPECT_EQ(error, c.ok ? "" : "Get DlcAddr failed") << c.answer;
  }
}

TEST(GateTest, PreDownloadAnswerHoldsItsAddressesAsJsonText) {
  std::vector<std::string> addresses;
  std::string error;
  // The first element of info is JSON text whose pc_addr array gives the addresses.
  EXPECT_TRUE(ParsePreDownloadAnswer(R"({"info": ["{\"pc_addr\": [\"http://n/\"]}"]})", &addresses, &error));
  EXPECT_EQ(addresses, std::vector<std::string>{"http://n/"});
  // Without pc_addr the parse fails and leaves the output empty, not holding the address from the
  // call before.
  EXPECT_FALSE(ParsePreDownloadAnswer(R"({"info": "{\"other\": 1}"})", &addresses, &error));
  EXPECT_TRUE(addresses.empty());
  EXPECT_FALSE(ParsePreDownloadAnswer("{}", &addresses, &error));
}

TEST(GateTest, LauncherAnswerReadsTheRemoteConfigurationFromOthers) {
  RemoteConfig remote;
  remote.activityAddr = "kept";
  // The launcher's content address comes from the DlcAddr inside Others, not from the top-level
  // DlcAddr.
  LauncherGateAnswer answer = ReadLauncherGateAnswer(
      R"({"DlcAddr": "http://game/", "Others": "{\"DlcAddr\": [\"http://launcher/\"], \"PatchOption\": 2,
          \"UseWebExtraParam\": true, \"ForceUpdateLauncher\": \"\", \"TransToGame\": {\"a\": 1}}"})",
      &remote);
  EXPECT_TRUE(answer.usable);
  EXPECT_EQ(answer.contentUrls, std::vector<std::string>{"http://launcher/"});
  EXPECT_EQ(remote.patchOption, 2);
  EXPECT_TRUE(remote.useWebExtraParam);
  EXPECT_FALSE(remote.forceLauncherUpdate);  // an empty text leaves the prompt cancellable
  // A key that Others does not hold keeps the value that remote already had.
  EXPECT_EQ(remote.activityAddr, "kept");
  EXPECT_TRUE(answer.hasTransToGame);
  EXPECT_EQ(answer.transToGame["a"].asInt(), 1);

  // The same remote is passed again, so the checks below show which of its fields this second
  // answer may overwrite.
  answer = ReadLauncherGateAnswer(R"({"Others": "{\"PatchOption\": 5000000000, \"ForceUpdateLauncher\": \"y\"}"})",
                                  &remote);
  EXPECT_FALSE(answer.usable);  // no content address: the launcher stage rests
  EXPECT_EQ(remote.patchOption, 2);  // out of the 32-bit range: ignored
  EXPECT_FALSE(remote.forceLauncherUpdate);  // only read with an address
}

TEST(ApplyListTest, RoundTripAndRefusals) {
  test::TempDir dir;
  const std::string path = dir / "apply_list.txt";
  // Fields in order: the version being applied, its files, the game folder, and the version it
  // applies over.
  EXPECT_FALSE(WriteApplyList(path, {"", {"a.bin"}, "/games/v", "1_0_0"}));  // no version: nothing written
  EXPECT_FALSE(FileExists(path));
  // Written before the first file moves: an empty list still says what is being applied.
  ASSERT_TRUE(WriteApplyList(path, {"1_0_1", {}, "/games/v", "1_0_0"}));
  ApplyList read;
  ASSERT_TRUE(ReadApplyList(path, &read));
  EXPECT_TRUE(read.Describes("/games/v", "1_0_0", "1_0_1"));
  ASSERT_TRUE(WriteApplyList(path, {"1_0_1", {"a/b.bin", "TARN.exe"}, "/games/v", "1_0_0"}));
  ASSERT_TRUE(ReadApplyList(path, &read));
  EXPECT_EQ(read.version, "1_0_1");
  EXPECT_EQ(read.fileList, (std::vector<std::string>{"a/b.bin", "TARN.exe"}));

  // A version given as a number instead of a string makes the read fail.
  dir.Write("apply_list.txt", R"({"version": 1, "fileList": []})");
  EXPECT_FALSE(ReadApplyList(path, &read));
  dir.Write("apply_list.txt", R"({"version": "1_0_0", "fileList": ["ok", "../../outside"]})");
  EXPECT_FALSE(ReadApplyList(path, &read));  // a path leaving the game folder fails the list
}

// A list belongs to one apply: its game folder, the version it applies over and the one
// it applies. A list written before lists knew their folder describes none.
TEST(ApplyListTest, DescribesOnlyItsOwnFolderBaseAndTarget) {
  const ApplyList list{"1_0_2", {"a.bin"}, "/games/v", "1_0_1"};
  struct Case {
    const char* name;
    std::string folder, base, target;
    bool describes;
  };
  const Case cases[] = {
      {"the same apply", "/games/v", "1_0_1", "1_0_2", true},
      {"another game folder", "/games/copy", "1_0_1", "1_0_2", false},
      {"another installed version", "/games/v", "1_0_0", "1_0_2", false},
      {"another release", "/games/v", "1_0_1", "1_0_3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Describes(c.folder, c.base, c.target), c.describes) << c.name;
  test::TempDir dir;
  // A list without folder and base fields still reads, but then matches nothing, not even an empty
  // folder and an empty base.
  dir.Write("apply_list.txt", R"({"version": "1_0_2", "fileList": ["a.bin"]})");
  ApplyList old;
  ASSERT_TRUE(ReadApplyList(dir / "apply_list.txt", &old));
  EXPECT_FALSE(old.Describes("", "", "1_0_2"));
}

TEST(IdlePeriodsTest, IntervalsOutsideOneToNinetyNineMinutesUseTheDefaults) {
  struct Case { int32_t refresh, update; int64_t refreshMs, updateMs, preDownloadMs; };
  // In range, the pre-download check comes one minute after the update interval (10 gives 11
  // minutes, 1 gives 2); out of range, the defaults are 28800000 ms (480 minutes) to refresh,
  // 43200000 ms (720 minutes) to check for updates, and 31 minutes to check for a pre-download.
  const Case cases[] = {
      {0, 0, 28800000, 43200000, 31 * 60000},
      {100, 100, 28800000, 43200000, 31 * 60000},
      {5, 10, 5 * 60000, 10 * 60000, 11 * 60000},
      {99, 1, 99 * 60000, 60000, 2 * 60000},
  };
  for (const Case& c : cases) {
    IdlePeriods p = IdlePeriods::From(c.refresh, c.update);
    EXPECT_EQ(p.refresh, c.refreshMs) << c.refresh;
    EXPECT_EQ(p.updateCheck, c.updateMs) << c.update;
    EXPECT_EQ(p.preDownloadCheck, c.preDownloadMs) << c.update;
  }
}

}  // namespace
}  // namespace vht
