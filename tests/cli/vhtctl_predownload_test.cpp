// vhtctl predownload as a publisher and a player script it, against a real nginx: the
// current release is published with --next-base-url naming the tree of the next release,
// published on its own with patches from the current one. Without --yes the
// confirmation is declined and nothing is fetched; with --yes the next release is
// fetched into its folder with a progress line; a second run finds it complete; and the
// update to that release with vhtctl update fetches no content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "support/release_fixture.h"
#include "vhtctl_fixture.h"

namespace vht {
namespace {

class VhtctlPreDownloadTest : public test::VhtctlFixture {
 protected:
  void SetUp() override {
    VhtctlFixture::SetUp();
    if (HasFatalFailure()) return;
    for (int n : {1, 2}) ASSERT_TRUE(test::WriteGameRelease(Release(n), n, ""));
    dir.Write("launcher/save/setting.json", R"({"GateURLs": [")" + nginx.HttpUrl() + R"(tree/"]})");
  }

  std::string Release(int n) const { return dir / ("releases/" + std::to_string(n)); }

  // Publishes release `n` into the tree `tree` served at its own base URL, with patches
  // from release `from` (0: none) and the next release's tree named by `next`.
  int Publish(const std::string& tree, int n, int from, const std::string& next) {
    std::vector<std::string> args = {"publish", "--out", JoinPath(nginx.root(), tree), "--base-url",
                                     nginx.HttpUrl() + tree + "/", "--game", Release(n), "--version",
                                     test::FixtureGameVersion(n)};
    if (from > 0) {
      for (const std::string& a : {std::string("--from"), Release(from), std::string("--from-version"),
                                   test::FixtureGameVersion(from)}) {
        args.push_back(a);
      }
    }
    if (!next.empty()) {
      args.push_back("--next-base-url");
      args.push_back(nginx.HttpUrl() + next + "/");
    }
    return Vhtctl(args);
  }

  // Body bytes of game content (not maps, patch lists or one-byte probes) nginx sent
  // from the trees below `prefix` since the last call; gate answers aside.
  int64_t NewContentBytes(const std::string& prefix) {
    const std::vector<test::AccessLogEntry> log = nginx.SettledAccessLog();
    int64_t bytes = 0;
    for (size_t i = seen_; i < log.size(); ++i) {
      const test::AccessLogEntry& e = log[i];
      if (e.path.starts_with(prefix) && e.path.find("/game/") != std::string::npos && e.range != "bytes=0-0" && !e.path.ends_with("version_map.txt") &&
          !e.path.ends_with("patch_list.txt")) {
        bytes += e.bytes;
      }
    }
    seen_ = log.size();
    return bytes;
  }

  const std::string home = dir / "launcher";
  const std::string game = dir / "game";
  const std::string releaseFolder = dir / "launcher/update/predownload/1_0_2";
  size_t seen_ = 0;
};

TEST_F(VhtctlPreDownloadTest, TheNextReleaseIsConfirmedFetchedAndThenTakenOverByTheUpdate) {
  ASSERT_EQ(Publish("tree", 1, 0, ""), 0) << Errors();
  ASSERT_EQ(Vhtctl({"update", "--home", home, "--game-path", game}), 0) << Errors();
  ASSERT_EQ(Publish("next", 2, 1, ""), 0) << Errors();
  ASSERT_EQ(Publish("tree", 1, 0, "next"), 0) << Errors();
  EXPECT_NE(dir.Read("out.txt").find("next release for pre-download: " + nginx.HttpUrl() + "next/game/"),
            std::string::npos);
  NewContentBytes("/");

  // Declined: the dialog's question was asked, nothing was fetched.
  ASSERT_EQ(Vhtctl({"predownload", "--home", home}), 0) << Errors();
  EXPECT_NE(Errors().find("Pre-downloading the latest update will not affect"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("vhtctl predownload: the pre-download was declined"), std::string::npos) << Errors();
  EXPECT_EQ(NewContentBytes("/"), 0);

  ASSERT_EQ(Vhtctl({"predownload", "--home", home, "--yes", "--progress"}), 0) << Errors();
  EXPECT_NE(Errors().find("\rpre-download "), std::string::npos) << "the progress line's stage";
  EXPECT_NE(Errors().find("vhtctl predownload: version 1_0_2 is pre-downloaded"), std::string::npos) << Errors();
  EXPECT_GT(NewContentBytes("/next/game/"), 0);
  EXPECT_TRUE(FileExists(releaseFolder + "/predownload_version_map.txt"));
  EXPECT_TRUE(FileExists(releaseFolder + "/TARN_Data/level0.patch"));

  // Nothing more to fetch.
  ASSERT_EQ(Vhtctl({"predownload", "--home", home, "--yes"}), 0) << Errors();
  EXPECT_NE(Errors().find("version 1_0_2 is pre-downloaded"), std::string::npos) << Errors();
  EXPECT_EQ(NewContentBytes("/"), 0);

  // Release day: the update takes the pre-downloaded files and fetches no content.
  ASSERT_EQ(Publish("tree", 2, 1, ""), 0) << Errors();
  ASSERT_EQ(Vhtctl({"update", "--home", home}), 0) << Errors();
  EXPECT_NE(Errors().find("the game is current, version 1_0_2"), std::string::npos) << Errors();
  EXPECT_EQ(NewContentBytes("/"), 0);
  std::string level, wanted;
  ASSERT_TRUE(ReadWholeFile(game + "/TARN_Data/level0", &level));
  ASSERT_TRUE(ReadWholeFile(Release(2) + "/TARN_Data/level0", &wanted));
  EXPECT_EQ(level, wanted);
}

TEST_F(VhtctlPreDownloadTest, WithoutANextReleaseNothingIsOfferedAndBadUsageIsRefused) {
  ASSERT_EQ(Publish("tree", 1, 0, ""), 0) << Errors();
  ASSERT_EQ(Vhtctl({"update", "--home", home, "--game-path", game}), 0) << Errors();
  ASSERT_EQ(Vhtctl({"predownload", "--home", home, "--yes"}), 0) << Errors();
  EXPECT_NE(Errors().find("vhtctl predownload: no next release to pre-download"), std::string::npos) << Errors();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"predownload"}, {"predownload", "--home", home, "--play"},
        {"predownload", "--home", home, "--rest", "5"}}) {
    EXPECT_EQ(Vhtctl(args), 2) << args.back();
  }
}

// A script's view: --json gives parsable lines on standard output, progress objects
// with their phase and figures, and a final object whose "exit" is the exit code.
TEST_F(VhtctlPreDownloadTest, JsonLinesOfTheUpdateAndThePreDownloadEndWithTheExitCode) {
  ASSERT_EQ(Publish("tree", 1, 0, ""), 0) << Errors();
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"update", "--home", home, "--game-path", game, "--json"}, 0, "done"},
      {{"predownload", "--home", home, "--json"}, 0, "done"},
      {{"update", "--home", dir / "nowhere", "--json"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    RemoveFile(dir / "out.txt");
    ASSERT_EQ(Vhtctl(c.args), c.exit) << Errors();
    std::istringstream lines(dir.Read("out.txt"));
    std::vector<Json::Value> objects;
    for (std::string line; std::getline(lines, line);) {
      Json::Value object;
      ASSERT_TRUE(ParseJson(line, &object) && object.isObject()) << line;
      objects.push_back(object);
    }
    ASSERT_FALSE(objects.empty()) << c.args[0];
    if (c.exit == 0 && c.args[0] == "update") EXPECT_GE(objects.size(), 2u) << "progress before the end";
    EXPECT_EQ(objects.back()["exit"].asInt(), c.exit);
    EXPECT_EQ(objects.back()["reason"].asString(), c.reason);
    for (size_t i = 0; i + 1 < objects.size(); ++i) {
      EXPECT_FALSE(objects[i]["phase"].asString().empty());
      const int64_t total = objects[i]["total"].asInt64();
      if (total > 0) {
        EXPECT_LE(objects[i]["done"].asInt64(), total);
      }
    }
    if (c.args[0] == "update") {
      const std::string text = objects.back()[c.exit == 0 ? "message" : "error"].asString();
      EXPECT_NE(text.find(c.exit == 0 ? "the game is current" : "no launcher folder"), std::string::npos) << text;
    }
  }
  // The first run installed the game while its lines reported the progress.
  EXPECT_TRUE(FileExists(game + "/TARN.exe"));
}

}  // namespace
}  // namespace vht
