// vhtctl publish as a publisher runs it, and its tree served by a real nginx to the
// launcher's own download manager: the static gate answers under their query strings,
// every file of the served map and every listed patch arriving with its digest, and the
// command's exit codes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/transfer_harness/transfer_harness.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "servers/child_process.h"
#include "support/release_fixture.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "update/version_map.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

struct Answer {
  int32_t code = 99;
  std::string data;
};

std::string Vhtctl() {
  const char* build = std::getenv("VHT_BUILD_DIR");
  return JoinPath(build != nullptr ? build : "build", "bin/vhtctl");
}

// Runs vhtctl with `args`; returns its exit code, with stdout and stderr in `out`/`err`.
int RunVhtctl(const test::TempDir& dir, std::vector<std::string> args, std::string* out, std::string* err) {
  RemoveFile(dir / "out.txt");
  RemoveFile(dir / "err.txt");
  args.insert(args.begin(), Vhtctl());
  int code = test::WaitProgram(test::SpawnProgram(args, dir / "out.txt", dir / "err.txt"));
  ReadWholeFile(dir / "out.txt", out);
  ReadWholeFile(dir / "err.txt", err);
  return code;
}

class PublishServedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    for (int n : {1, 2}) ASSERT_TRUE(test::WriteGameRelease(dir / Release(n), n, test::StandInGamePath()));
    dir.Write("launcher/launcher", "launcher binary");
    dir.Write("launcher/resources.zip", "skins");
  }
  static std::string Release(int n) { return "releases/" + std::to_string(n); }
  Answer Fetch(const std::string& base, const std::string& path) {
    Answer answer;
    harness.bases = {base};
    harness.manager.DownloadMemory(harness.bases, path, "", [&answer](int32_t, int32_t code, const std::string&,
                                                       std::string_view data, const std::string&) {
      answer = {code, std::string(data)};
    }, 1);
    return answer;
  }
  // Whether the file is there, asked the way launchers ask for the naming marker.
  bool Probe(const std::string& base, const std::string& path) {
    bool found = false;
    harness.bases = {base};
    harness.manager.ProbeFile(harness.bases, path, "", [&found](int32_t, int32_t code, const std::string&, bool there,
                                                 const std::string&) { found = code == 0 && there; }, 1);
    return found;
  }
  // Downloads every entry of the map at `mapPath` below `base` (`suffix` added to each
  // path) with its digest and size checked, and says how many arrived.
  size_t DownloadListed(const std::string& base, const std::string& mapPath, const std::string& suffix) {
    VersionMap map;
    std::string error;
    EXPECT_TRUE(ParseVersionMap(Fetch(base, mapPath).data, &map, &error)) << mapPath << ": " << error;
    map.erase(kVersionKey);
    harness.finished.clear();
    std::string folder = ParentFolder(mapPath);
    for (const auto& [path, entry] : map) {
      std::string remote = folder.empty() ? path + suffix : JoinPath(folder, path + suffix);
      harness.Download(remote, dir / ("got/" + remote), entry.md5, entry.size);
    }
    EXPECT_TRUE(harness.PumpUntilIdle(60));
    size_t arrived = 0;
    for (const auto& done : harness.finished) {
      EXPECT_EQ(done.code, 0) << done.remotePath << ": " << done.message;
      arrived += done.code == 0;
    }
    return arrived;
  }

  test::TempDir dir;
  test::NginxServer nginx;
  net::testing::ManagerHarness harness{dir};
};

TEST_F(PublishServedTest, GateAnswersAnswerTheirQueriesAndEveryListedFileArrivesWithItsDigest) {
  std::string base = nginx.HttpUrl() + "release/";
  std::string out, err;
  ASSERT_EQ(RunVhtctl(dir,
                      {"publish", "--out", nginx.root() + "/release", "--base-url", base, "--game",
                       dir / Release(2), "--version", "1_0_2", "--from", dir / Release(1), "--from-version",
                       "1_0_1", "--launcher", dir / "launcher", "--launcher-version", "2.0"},
                      &out, &err),
            0)
      << err;
  size_t files = RelativeFilesBelow(dir / Release(2), "").size();
  EXPECT_NE(out.find("game 1_0_2: " + std::to_string(files) + " files"), std::string::npos) << out;
  EXPECT_NE(out.find("patches from 1_0_1: 5,"), std::string::npos) << out;

  Answer gate = Fetch(base, "get/urls?key=x&udid=pc");
  ASSERT_EQ(gate.code, 0);
  std::string served;
  ASSERT_TRUE(ReadWholeFile(nginx.root() + "/release/get/urls", &served));
  EXPECT_EQ(gate.data, served);
  Json::Value answer, others;
  ASSERT_TRUE(ParseJson(gate.data, &answer));
  ASSERT_TRUE(ParseJson(answer["Others"].asString(), &others));
  std::string game = answer["DlcAddr"][0].asString();
  EXPECT_EQ(game, base + "game/");
  EXPECT_EQ(others["DlcAddr"][0].asString(), base + "launcher/");
  Answer preDownload = Fetch(base, "pre_download?udid=y");
  ASSERT_EQ(preDownload.code, 0);
  ASSERT_TRUE(ParseJson(preDownload.data, &answer));
  EXPECT_TRUE(answer["info"].isArray());

  EXPECT_EQ(DownloadListed(game, "version_map.txt", ""), files);
  for (const std::string& path : RelativeFilesBelow(dir / Release(2), "")) {
    EXPECT_EQ(dir.Read("got/" + path), dir.Read(Release(2) + "/" + path)) << path;
  }
  EXPECT_EQ(DownloadListed(game, "patchs/1_0_1/patch_list.txt", ".patch"), 5u);
  EXPECT_TRUE(Probe(game, "patchs/1_0_1/TARN.exe.patch"));
  EXPECT_FALSE(Probe(game, "patchs/1_0_1/TARN_Data/empty.txt.patch"));
  EXPECT_EQ(DownloadListed(others["DlcAddr"][0].asString(), "launcher_version_map.txt", ""), 2u);
}

TEST(PublishCommandTest, ExitsTwoOnBadUsageAndOneWithTheReasonOnFailure) {
  test::TempDir dir;
  ASSERT_TRUE(test::WriteGameRelease(dir / "game", 1, test::StandInGamePath()));
  dir.Write("busy/mine.txt", "mine");
  const std::vector<std::string> minimal = {"publish", "--out", dir / "tree", "--base-url", "http://h/",
                                            "--game", dir / "game", "--version", "1_0_1"};
  struct Case {
    std::vector<std::string> extra;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {{}, 0, ""},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--patch-option"}, 2, "--patch-option needs a value"},
      {{"--patch-option", "2x"}, 2, "not a 32-bit number: 2x"},
      {{"--trans-to-game", "{"}, 2, ""},
      {{"--from-version", "1_0_0"}, 2, "a from-version without its folder"},
      {{"--from", dir / "game"}, 2, "no from-version for"},
      {{"--launcher-version", "2.0"}, 2, "--launcher and --launcher-version are both needed"},
      {{"--version", "1.0.1"}, 2, "not a usable game version"},
      {{"--from", dir / "none", "--from-version", "1_0_0"}, 1, "game release folder not found"},
      {{"--out", dir / "busy"}, 1, "neither empty nor a published tree"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = minimal;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::string out, err;
    SCOPED_TRACE(c.extra.empty() ? "minimal" : c.extra.front());
    EXPECT_EQ(RunVhtctl(dir, args, &out, &err), c.exitCode) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find("usage: vhtctl publish") != std::string::npos, c.exitCode == 2) << err;
  }
  std::string out, err;
  EXPECT_EQ(RunVhtctl(dir, {"publish"}, &out, &err), 2);
  EXPECT_NE(err.find("--out is missing"), std::string::npos) << err;
}

}  // namespace
}  // namespace vht
