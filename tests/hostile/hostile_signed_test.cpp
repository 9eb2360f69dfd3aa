// Signed releases against a hostile mirror: a real nginx serves trees that
// `vhtctl publish --sign-key` wrote, then the mirror turns on the launcher one way at a
// time (the attacks a secure update system must withstand). The launcher's deployment
// names the publisher's key, so every attack ends with its own refusal and the detail
// of what failed, nothing the record does not vouch for lands in the game or launcher
// folder, the installed release stays whole, and `--play` still starts it.
#include <gtest/gtest.h>
#include <json/value.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "hostile_run.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "update/version_map.h"

namespace vht {
namespace {

namespace fs = std::filesystem;
using test::ReleaseFiles;

// What the launcher keeps in the game folder besides the game's files.
const std::vector<std::string> kKeptByLauncher = {"version_map.txt", "tmp_version_map.txt", "release_record.json"};
// The mirror's own bytes: never a file of any release.
const std::string kEvil = "the mirror's own program, not the publisher's";

class HostileSignedTest : public testing::Test {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    std::string standIn;
    ASSERT_TRUE(ReadWholeFile(test::StandInGamePath(), &standIn));
    // Both releases' TARN.exe run as the stand-in game (bytes after its end do not matter).
    releases = {{"1_0_1", {{"TARN.exe", standIn}, {"data/level.bin", std::string(4096, 'a')}}},
                {"1_0_2", {{"TARN.exe", standIn + "release 2"}, {"data/level.bin", std::string(4096, 'b')}}}};
    publisherKey = Keygen("publisher.key");
    strangerKey = Keygen("stranger.key");
    std::string publicKey;
    ASSERT_TRUE(ReadWholeFile(publisherKey + ".pub", &publicKey));
    while (!publicKey.empty() && publicKey.back() == '\n') publicKey.pop_back();
    sandbox.WriteSettings(MirrorUrl("ok"), R"("StallSeconds": 2, "ReleaseKeys": [")" + publicKey + R"("])");
  }

  std::string MirrorUrl(const std::string& tree) const { return nginx.HttpUrl() + tree + "/"; }
  std::string Served(const std::string& relative) const { return JoinPath(nginx.root(), relative); }
  const ReleaseFiles& Files(int n) const { return releases[n - 1].files; }

  std::string Keygen(const std::string& name) {
    const std::string key = sandbox.Private(name);
    EXPECT_TRUE(test::RunProgram({vhtctl, "keygen", key}, sandbox.Private("logs/keygen.txt")));
    return key;
  }

  std::string ReleaseFolder(int n) const {
    const std::string folder = sandbox.Private("releases/" + releases[n - 1].version);
    for (const auto& [path, content] : Files(n)) {
      CreateParentFolders(JoinPath(folder, path));
      WriteFileAtomic(JoinPath(folder, path), content);
    }
    CreateDirectoryTree(sandbox.Private("launcher release"));
    return folder;
  }

  // `vhtctl publish --sign-key` of release `n` into the tree `tree` of the mirror.
  void Publish(const std::string& tree, int n, const std::vector<std::string>& extra = {},
               const std::string& key = "") {
    std::vector<std::string> argv = {vhtctl, "publish", "--out", Served(tree), "--base-url", MirrorUrl(tree),
                                     "--game", ReleaseFolder(n), "--version", releases[n - 1].version,
                                     "--launcher", sandbox.Private("launcher release"), "--launcher-version", "1.0.0",
                                     "--sign-key", key.empty() ? publisherKey : key};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ASSERT_TRUE(test::RunProgram(argv, sandbox.Private("logs/publish.txt"))) << sandbox.Private("logs/publish.txt");
  }

  // The honest mirror installs releases 1 .. n, one after the other.
  void Install(int n) {
    for (int i = 1; i <= n; ++i) {
      Publish("ok", i);
      const test::HostileOutcome outcome = sandbox.Update();
      ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
      EXPECT_EQ(ReadMapVersion(JoinPath(sandbox.game(), "version_map.txt"), ""), releases[i - 1].version);
      if (i == 1) fs::copy(Served("ok"), Served("archive"), fs::copy_options::recursive);
    }
  }

  void EditServed(const std::string& relative, const std::function<void(Json::Value&)>& edit) {
    Json::Value root;
    ASSERT_TRUE(ReadJsonFile(Served(relative), &root)) << relative;
    edit(root);
    ASSERT_TRUE(WriteFileAtomic(Served(relative), WriteJson(root)));
  }

  // Serves `content` as data/level.bin of the tree "ok", its map entry made to match.
  void SwapLevelFile(const std::string& content) {
    ASSERT_TRUE(WriteFileAtomic(Served("ok/game/data/level.bin"), content));
    EditServed("ok/game/version_map.txt", [&](Json::Value& map) {
      map["data/level.bin"]["md5"] = Md5OfBuffer(content);
      map["data/level.bin"]["size"] = Json::Int64(content.size());
    });
  }

  // Requests for the next release's game files so far.
  size_t GameFileRequests() const {
    size_t count = 0;
    for (const test::AccessLogEntry& entry : nginx.SettledAccessLog()) {
      count += entry.path == "/next/game/TARN.exe" || entry.path == "/next/game/data/level.bin";
    }
    return count;
  }

  // Files below `folder` whose bytes are the mirror's own.
  static std::vector<std::string> FilesWithEvilBytes(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      std::string content;
      if (entry.is_regular_file() && ReadWholeFile(entry.path().string(), &content) &&
          content.find(kEvil.substr(0, 20)) != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  test::HostileSandbox sandbox;
  test::NginxServer nginx;
  const std::string vhtctl = sandbox.vhtctl();
  std::vector<test::GameRelease> releases;
  std::string publisherKey;
  std::string strangerKey;
};

// One attack: what the mirror does after the honest mirror installed `installed`, and
// what the player must read.
struct Attack {
  const char* name;
  const char* mirror;  // what the mirror did, for the log's table
  int installed;
  std::function<void(HostileSignedTest&)> turn;
  std::string message;  // from the refusal's message (English)
  std::string detail;   // from the detail line
};

void PrintTo(const Attack& a, std::ostream* out) { *out << a.name; }

class HostileSignedAttackTest : public HostileSignedTest, public testing::WithParamInterface<Attack> {};

const char kMissing[] = "The update server sent no signed release information. The installed game is unchanged.";
const char kSignature[] = "This release is not signed by the publisher. The installed game is unchanged.";
const char kRollback[] = "The update server offered an older release. The installed game is unchanged.";
const char kExpired[] = "The release information is out of date. You can keep playing the installed game.";
const char kMismatch[] = "The version list does not match the signed release. The installed game is unchanged.";
const char kFile[] = "A downloaded file does not match the signed release and was not installed.";

const Attack kAttacks[] = {
    {"ArbitraryInstallation", "serves its own data/level.bin, map entry (MD5 and size) edited to match", 1,
     [](HostileSignedTest& t) {
       t.Publish("ok", 2);
       t.SwapLevelFile(kEvil);
     },
     kMismatch, "Version map entry not in the release record:(data/level.bin)"},
    {"Md5CollisionStandIn", "serves a file of the same size whose MD5 the map names, SHA-256 differs", 1,
     [](HostileSignedTest& t) {
       t.Publish("ok", 2);
       std::string sameSize = kEvil;
       sameSize.resize(4096, '!');
       t.SwapLevelFile(sameSize);
     },
     kFile, "SHA-256 differs from the release record:(data/level.bin)"},
    {"Rollback", "replays the tree of release 1 (signed, counter 1) after release 2 (counter 2)", 2,
     [](HostileSignedTest& t) {
       fs::remove_all(t.Served("ok"));
       fs::copy(t.Served("archive"), t.Served("ok"), fs::copy_options::recursive);
     },
     kRollback, "Release counter 1 below 2(release_record.json)"},
    {"IndefiniteFreeze", "serves release 2 with a record that expired in 1970", 1,
     [](HostileSignedTest& t) { t.Publish("ok", 2, {"--expires", "1000"}); }, kExpired,
     "Release record expired at 1000(release_record.json)"},
    {"MixAndMatch", "serves release 2's map with the record of release 1 signed again (counter 3)", 1,
     [](HostileSignedTest& t) {
       t.Publish("ok", 2);
       t.Publish("other", 1, {"--counter", "3"});
       fs::copy_file(t.Served("other/game/release_record.json"), t.Served("ok/game/release_record.json"),
                     fs::copy_options::overwrite_existing);
     },
     kMismatch, "Release record for version 1_0_1, version map of 1_0_2(release_record.json)"},
    {"WrongSoftware", "serves release 2 signed by a key the deployment does not name", 1,
     [](HostileSignedTest& t) { t.Publish("ok", 2, {}, t.strangerKey); }, kSignature,
     "Release record not signed by a release key(release_record.json)"},
    {"SignatureStripped", "serves release 2 without its release record", 1,
     [](HostileSignedTest& t) {
       t.Publish("ok", 2);
       fs::remove(t.Served("ok/game/release_record.json"));
     },
     kMissing, "Release record not served:"},
    {"MirrorPreventsUpdates", "the gate names a mirror that serves nothing", 1,
     [](HostileSignedTest& t) {
       t.Publish("ok", 2);
       t.EditServed("ok/get/urls", [&](Json::Value& answer) {
         answer["DlcAddr"] = Json::Value(Json::arrayValue);
         answer["DlcAddr"].append(t.MirrorUrl("nothing") + "game/");
       });
     },
     kMissing, "Release not served:"},
};

TEST_P(HostileSignedAttackTest, IsRefusedWithItsMessageAndTheInstalledGameStillStarts) {
  const Attack& attack = GetParam();
  ASSERT_NO_FATAL_FAILURE(Install(attack.installed));
  ASSERT_NO_FATAL_FAILURE(attack.turn(*this));
  const std::string record = sandbox.Private("game_started.json");
  ::setenv("VHT_GAME_RECORD", record.c_str(), 1);
  ::setenv("VHT_GAME_EXIT_AFTER_MS", "60000", 1);
  const test::HostileOutcome outcome = sandbox.Update({"--play"});
  ::unsetenv("VHT_GAME_RECORD");
  ::unsetenv("VHT_GAME_EXIT_AFTER_MS");
  test::Report(attack.name, outcome);
  std::printf("[attack] %s | mirror: %s | launcher: exit %d, \"%s\"\n", attack.name, attack.mirror,
              outcome.exitCode, outcome.lastLine.c_str());

  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  EXPECT_NE(outcome.box.find(attack.message), std::string::npos) << outcome.box;
  EXPECT_NE(outcome.box.find(attack.detail), std::string::npos) << outcome.box;
  EXPECT_EQ(outcome.outsideChanges, std::vector<std::string>());
  // The installed release is whole and still the installed one; nothing of the
  // mirror's own reached the game or the launcher folder.
  EXPECT_EQ(test::ForeignFiles(sandbox.game(), {Files(attack.installed)}, kKeptByLauncher),
            std::vector<std::string>());
  for (const auto& [path, content] : Files(attack.installed)) {
    EXPECT_TRUE(FileExists(JoinPath(sandbox.game(), path))) << path;
  }
  EXPECT_EQ(ReadMapVersion(JoinPath(sandbox.game(), "version_map.txt"), ""),
            releases[attack.installed - 1].version);
  EXPECT_EQ(FilesWithEvilBytes(sandbox.game()), std::vector<std::string>());
  EXPECT_EQ(FilesWithEvilBytes(sandbox.home()), std::vector<std::string>());
  // --play started the installed game after the refusal.
  Json::Value started;
  ASSERT_TRUE(test::WaitForStandInRecord(record, &started)) << outcome.errors;
  ::kill(static_cast<pid_t>(started["pid"].asInt64()), SIGTERM);
  EXPECT_EQ(started["workingDirectory"].asString(), sandbox.game());
}

INSTANTIATE_TEST_SUITE_P(Mirror, HostileSignedAttackTest, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& info) { return info.param.name; });

// The honest signed mirror: a release signed again with a higher counter to bring
// players back to older content installs, and a key rotation (the deployment names the
// old and the new key) accepts a release signed with the new one.
TEST_F(HostileSignedTest, ARepublishedOlderReleaseAndARotatedKeyInstall) {
  ASSERT_NO_FATAL_FAILURE(Install(2));
  Publish("ok", 1, {"--counter", "3"});
  test::HostileOutcome outcome = sandbox.Update();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(test::ForeignFiles(sandbox.game(), {Files(1)}, kKeptByLauncher), std::vector<std::string>());
  std::string publisherPublic, strangerPublic;
  ASSERT_TRUE(ReadWholeFile(publisherKey + ".pub", &publisherPublic));
  ASSERT_TRUE(ReadWholeFile(strangerKey + ".pub", &strangerPublic));
  sandbox.WriteSettings(MirrorUrl("ok"), R"("ReleaseKeys": [")" + publisherPublic.substr(0, 44) + R"(", ")" +
                                             strangerPublic.substr(0, 44) + R"("])");
  Publish("ok", 2, {}, strangerKey);
  outcome = sandbox.Update();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(test::ForeignFiles(sandbox.game(), {Files(2)}, kKeptByLauncher), std::vector<std::string>());
}

// The pre-download checks the next release's files against the next release's record:
// a file the mirror swapped (its map entry edited to match) is refused and deleted from
// the release's folder; from the honest mirror the pre-download completes and keeps the
// record beside the files it vouches for.
TEST_F(HostileSignedTest, APreDownloadKeepsOnlyWhatTheNextReleasesRecordNames) {
  ASSERT_NO_FATAL_FAILURE(Install(1));
  Publish("next", 2, {"--counter", "3"});
  Publish("ok", 1, {"--next-base-url", MirrorUrl("next")});
  std::string sameSize = kEvil;
  sameSize.resize(4096, '!');
  ASSERT_TRUE(WriteFileAtomic(Served("next/game/data/level.bin"), sameSize));
  EditServed("next/game/version_map.txt",
             [&](Json::Value& map) { map["data/level.bin"]["md5"] = Md5OfBuffer(sameSize); });
  test::HostileOutcome outcome = sandbox.PreDownload();
  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  EXPECT_NE(outcome.box.find(kFile), std::string::npos) << outcome.errors;
  EXPECT_NE(outcome.box.find("SHA-256 differs from the release record:(data/level.bin)"), std::string::npos)
      << outcome.box;
  EXPECT_EQ(outcome.outsideChanges, std::vector<std::string>());
  const std::string releaseFolder = JoinPath(sandbox.home(), "update/predownload/1_0_2");
  EXPECT_EQ(FilesWithEvilBytes(sandbox.home()), std::vector<std::string>());
  EXPECT_FALSE(FileExists(JoinPath(releaseFolder, "predownload_version_map.txt")));

  Publish("next", 2, {"--counter", "3"});
  outcome = sandbox.PreDownload();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_NE(outcome.errors.find("vhtctl predownload: version 1_0_2 is pre-downloaded"), std::string::npos)
      << outcome.errors;
  EXPECT_TRUE(FileExists(JoinPath(releaseFolder, "predownload_version_map.txt")));
  EXPECT_TRUE(FileExists(JoinPath(releaseFolder, "release_record.json")));
  EXPECT_EQ(test::ForeignFiles(releaseFolder, {Files(2)}, {"predownload_version_map.txt", "release_record.json"}),
            std::vector<std::string>());

  // Once release 2 is current, its pre-downloaded files pass the current record's check
  // and are taken over instead of fetched.
  fs::remove_all(Served("ok"));
  fs::copy(Served("next"), Served("ok"), fs::copy_options::recursive);  // its gate names "next/game/"
  const size_t fetchedBefore = GameFileRequests();
  outcome = sandbox.Update();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(test::ForeignFiles(sandbox.game(), {Files(2)}, kKeptByLauncher), std::vector<std::string>());
  EXPECT_EQ(GameFileRequests(), fetchedBefore) << "taken over, not fetched again";
}

}  // namespace
}  // namespace vht
