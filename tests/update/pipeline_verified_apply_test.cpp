// What an apply may trust after a run that was cut short, and what it may not: the game
// and launcher folders end up holding exactly the release the server names, whatever an
// earlier run left behind — files already patched, an apply list of another folder or
// release, a launcher whose new executable still waits for the exit — and values from
// the server are checked before they name anything. Against a real nginx serving
// releases made by the publisher, under the path guard.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/env.h"
#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "support/fault_env.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "system/update_lists.h"
#include "update/apply_list.h"
#include "update/content_tree.h"
#include "update/launcher_files.h"
#include "update/update_space.h"
#include "update/version_map.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

namespace fs = std::filesystem;

// Changes from release 1 to 2 and is patched.
constexpr char kPatchedFile[] = "TARN_Data/level0";

std::string VersionOfRelease(int n) { return "1_0_" + std::to_string(n); }

class PipelineVerifiedApplyTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    test::WriteLauncherFolder(home.path(), published.GateUrl(), game);
  }

  StateType RunGameStage(std::string* errorLine = nullptr) {
    test::LauncherRun run(home.path());
    const StateType rest = run.RunGameStage();
    if (errorLine != nullptr) *errorLine = run.ErrorLine();
    return rest;
  }

  void InstallFirstThenServeSecond() {
    std::string error;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
    ASSERT_EQ(RunGameStage(), StateType::kEnterGame);
    ASSERT_TRUE(published.Publish(2, {1}, 2, &error)) << error;
  }

  // What an apply of release 2 cut short just before it promoted the map leaves: every
  // changed file in place with release 2's bytes, the fetched map beside the installed
  // one, and the apply list.
  void LeaveApplyOfSecondCutShort(const std::string& folder) {
    std::vector<std::string> applied;
    const VersionMap installed = LoadedMap(folder + "/" + kGameMapFile);
    for (const auto& [path, entry] : published.ServedMap()) {
      auto old = installed.find(path);
      if (path == kVersionKey || (old != installed.end() && old->second.md5 == entry.md5)) continue;
      ASSERT_TRUE(CopyFileOver(published.ReleaseFolder(2) + "/" + path, folder + "/" + path));
      applied.push_back(path);
    }
    ASSERT_TRUE(WriteFileAtomic(folder + "/" + kTempGameMapFile, published.Served(kGameMapFile)));
    ASSERT_TRUE(WriteApplyList(home / "update/apply_list.txt", {VersionOfRelease(2), applied, folder, VersionOfRelease(1)}));
  }

  static VersionMap LoadedMap(const std::string& path) {
    VersionMap map;
    LoadVersionMap(path, &map, nullptr);
    return map;
  }

  void UseGameFolder(const std::string& folder) { test::WriteLauncherFolder(home.path(), published.GateUrl(), folder); }

  test::NginxServer nginx;
  test::TempDir home;
  test::TempDir work;
  test::PublishedGame published{nginx, work.path()};
  const std::string game = home / "game";
};

// Cut short, then the publisher ships release 3, which takes one file back to its
// release-1 bytes: the installed map still says release 1 for that file, but the file
// holds release 2's bytes, and only hashing it finds that out.
TEST_F(PipelineVerifiedApplyTest, AnApplyCutShortThenANewerReleaseThatRevertsAFileEndsWithTheNewerRelease) {
  InstallFirstThenServeSecond();
  LeaveApplyOfSecondCutShort(game);
  ASSERT_TRUE(test::WriteGameRelease(published.ReleaseFolder(3), 3, ""));
  ASSERT_TRUE(CopyFileOver(published.ReleaseFolder(1) + "/" + kPatchedFile, published.ReleaseFolder(3) + "/" + kPatchedFile));
  std::string error;
  ASSERT_TRUE(published.Publish(3, {1, 2}, 2, &error)) << error;

  std::string errorLine;
  ASSERT_EQ(RunGameStage(&errorLine), StateType::kEnterGame) << errorLine;
  EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(3), published.Served(kGameMapFile),
                                         {"TARN_Data/release1.notes", "TARN_Data/release2.notes"}),
            "");
}

// Cut short in one game folder, then run for another copy of release 1: the apply list
// is the first folder's and spares nothing in the second.
TEST_F(PipelineVerifiedApplyTest, AnApplyListOfAnotherGameFolderSparesNothing) {
  std::string error;
  ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
  ASSERT_EQ(RunGameStage(), StateType::kEnterGame);
  const std::string copy = home / "copy of the game";
  fs::copy(game, copy, fs::copy_options::recursive);
  ASSERT_TRUE(published.Publish(2, {1}, 2, &error)) << error;
  LeaveApplyOfSecondCutShort(game);

  UseGameFolder(copy);
  std::string errorLine;
  ASSERT_EQ(RunGameStage(&errorLine), StateType::kEnterGame) << errorLine;
  EXPECT_EQ(test::DifferencesFromRelease(copy, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                         {"TARN_Data/release1.notes"}),
            "");
}

// A version is refused where it enters: a map whose version would lead out of the
// pre-download folder, or name the installed version, fails the update and names nothing.
TEST_F(PipelineVerifiedApplyTest, AMapWhoseVersionIsNoVersionTextIsRefused) {
  std::string error;
  ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
  const std::string served = published.Served(kGameMapFile);
  for (const char* version : {"../../../victim", "../victim", "a/b", ".hidden", ""}) {
    SCOPED_TRACE(version);
    std::string map = served;
    const std::string original = "\"md5\" : \"" + VersionOfRelease(1) + "\"";
    ASSERT_NE(map.find(original), std::string::npos);
    map.replace(map.find(original), original.size(), std::string("\"md5\" : \"") + version + "\"");
    published.Replace(kGameMapFile, map);
    std::string errorLine;
    const StateType rest = RunGameStage(&errorLine);
    if (*version == '\0') {
      // A map without a version is a map of an unversioned release, not a hostile one.
      EXPECT_EQ(rest, StateType::kEnterGame) << errorLine;
    } else {
      EXPECT_EQ(rest, StateType::kException);
      EXPECT_NE(errorLine.find("refused version"), std::string::npos) << errorLine;
    }
    EXPECT_EQ(ReadMapVersion(game + "/" + kGameMapFile, ""), "");
    EXPECT_FALSE(fs::exists(fs::path(home.path()).parent_path() / "victim"));
  }
}

// A patch that makes the wrong bytes: the file is fetched whole during the apply, a
// pause that lands meanwhile does not hold it, and the figures the windows get never
// show more done than the total.
TEST_F(PipelineVerifiedApplyTest, APatchThatMakesTheWrongBytesFetchesTheFileWholeWithHonestFigures) {
  InstallFirstThenServeSecond();
  // The patch of another changed file: a sound patch, but not of this file.
  const std::string patches = std::string(kPatchRootFolder) + "/" + VersionOfRelease(1) + "/";
  std::string other;
  for (const auto& [path, entry] : published.ServedPatchList(1)) {
    if (path != kPatchedFile && path != kVersionKey) other = path;
  }
  ASSERT_FALSE(other.empty());
  published.Replace(patches + kPatchedFile + kPatchExtension, published.Served(patches + other + kPatchExtension));
  VersionMap list = published.ServedPatchList(1);
  list[kPatchedFile] = list[other];
  published.Replace(patches + kPatchListFile, FormatServerVersionMap(list, VersionOf(list)));

  test::LauncherRun run(home.path());
  ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame);
  run.OnWorker([](Pipeline& p) {
    p.RestartUpdate(false, false);
    return 0;
  });
  // The player's pause lands as the apply begins (the apply step has no pause button).
  ASSERT_TRUE(run.WaitFor([](const PipelineView& v) { return test::Rests(v, StateType::kApplyUpdate) || test::Rests(v, StateType::kEnterGame); }));
  run.OnWorker([](Pipeline& p) {
    if (!p.downloads().Transfers().IsPaused()) p.downloads().TogglePause();
    return 0;
  });
  ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame) << run.ErrorLine();
  EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                         {"TARN_Data/release1.notes"}),
            "");
  // The job's figures as the windows last heard them: the whole file joined the total.
  const auto [total, done] = run.OnWorker([](Pipeline& p) {
    return std::make_pair(p.downloads().Transfers().TotalBytes(), p.downloads().Transfers().DoneBytes());
  });
  EXPECT_GT(done, published.ServedMap().at(kPatchedFile).size);
  EXPECT_LE(done, total);
}

// A patch update needs room for its patches and for the largest changed file twice over
// (its installed copy beside the new one), not for every changed file whole.
TEST(GameUpdateDiskNeedTest, CountsWhatIsFetchedAndTheLargestFileTwice) {
  test::TempDir game;
  game.Write("big.pak", std::string(4000, 'o'));
  game.Write("small.bin", std::string(10, 'o'));
  constexpr int64_t kGiB = int64_t{1} << 30;
  const VersionMap update{{"big.pak", {"b", 30 * kGiB}}, {"small.bin", {"s", 2 * kGiB}}, {"new.bin", {"n", 100}}};
  const VersionMap patches{{"big.pak", {"p", kGiB}}, {"small.bin", {"q", 5}}};
  EXPECT_EQ(GameUpdateDiskNeed(game.path(), update, &patches), kGiB + 5 + 100 + 4000 + 30 * kGiB);
  EXPECT_EQ(GameUpdateDiskNeed(game.path(), update, nullptr), 32 * kGiB + 100 + 4000 + 30 * kGiB);
}

// The map cannot take the release's name: the update fails, and the apply list stays,
// so that the next check looks at the files again.
TEST_F(PipelineVerifiedApplyTest, AMapThatCannotBePromotedFailsTheUpdate) {
  InstallFirstThenServeSecond();
  // Every rename of the fetched map away from its name fails.
  struct MapStaysEnv : test::FaultEnv {
    std::string map;
    bool Rename(const std::string& from, const std::string& to) override {
      if (from != map) return FaultEnv::Rename(from, to);
      errno = EIO;
      return false;
    }
  } env;
  env.map = game + "/" + kTempGameMapFile;
  std::string errorLine;
  StateType rest;
  {
    ScopedEnvOverride use(&env);
    rest = RunGameStage(&errorLine);
  }
  EXPECT_EQ(rest, StateType::kException);
  EXPECT_NE(errorLine.find("Apply Failed"), std::string::npos) << errorLine;
  EXPECT_NE(errorLine.find(kGameMapFile), std::string::npos) << errorLine;
  EXPECT_TRUE(FileExists(home / "update/apply_list.txt"));
  ASSERT_EQ(RunGameStage(&errorLine), StateType::kEnterGame) << errorLine;
  EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                         {"TARN_Data/release1.notes"}),
            "");
}

// --- The launcher's own update ---

// Launcher releases: an executable, the resource pack, a browser-runtime file and a font.
class LauncherUpdateTest : public PipelineVerifiedApplyTest {
 protected:
  void SetUp() override {
    PipelineVerifiedApplyTest::SetUp();
    for (int n : {1, 2}) {
      const std::string folder = LauncherRelease(n);
      work.Write("launcher/" + std::to_string(n) + "/" + kLauncherExecutable, "launcher " + std::to_string(n));
      std::string pack = test::PseudoRandomBytes(256 << 10, 5);
      if (n == 2) pack.replace(1000, 64, std::string(64, 'x'));  // a patch's worth of change
      work.Write("launcher/" + std::to_string(n) + "/" + kResourcePackFile, pack);
      work.Write("launcher/" + std::to_string(n) + "/" + kRuntimeFile, "runtime " + std::to_string(n));
      work.Write("launcher/" + std::to_string(n) + "/" + kFontFile, "font " + std::to_string(n));
      ASSERT_TRUE(WriteLauncherVersionMap(folder, LauncherVersion(n)));
    }
    fs::copy(LauncherRelease(1), home.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string error;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error,
                                  ReleaseSource{LauncherRelease(2), LauncherVersion(2), {{LauncherRelease(1), LauncherVersion(1)}}}))
        << error;
  }

  std::string LauncherRelease(int n) const { return work / ("launcher/" + std::to_string(n)); }
  static std::string LauncherVersion(int n) { return "1.0." + std::to_string(n); }
  std::string Bytes(const std::string& path) const {
    std::string bytes;
    ReadWholeFile(path, &bytes);
    return bytes;
  }
  // The launcher stage of one run; the run ends without its exit work, as a kill ends it.
  void RunLauncherStageAndDie() {
    test::LauncherRun run(home.path());
    ASSERT_NE(run.WaitForRest(), StateType::kNone);
  }
  // Files of the launcher folder that differ from release `n`.
  std::vector<std::string> DifferFromLauncherRelease(int n) const {
    std::vector<std::string> differ;
    for (const auto& [path, entry] : LoadedMap(LauncherRelease(n) + "/" + kLauncherMapFile)) {
      if (path != kVersionKey && !FileHasMd5(home / path, entry.md5)) differ.push_back(path);
    }
    return differ;
  }

  static constexpr char kRuntimeFile[] = "cef/locales/en-US.pak";
  static constexpr char kFontFile[] = "LomaN.ttf";
};

// A run killed after its apply left the new executable, runtime file and font waiting:
// the launcher's map still names release 1, whose files (but the resource pack, which
// was placed) are still installed. The next run hands the waiting files to its exit
// again, and the replace mode installs them and only then promotes the map.
TEST_F(LauncherUpdateTest, TheMapNamesTheNewReleaseOnlyOnceTheFilesThatWaitForTheExitAreInPlace) {
  RunLauncherStageAndDie();
  EXPECT_EQ(ReadMapVersion(home / kLauncherMapFile, ""), LauncherVersion(1));
  EXPECT_EQ(Bytes(home / kLauncherExecutable), "launcher 1");
  EXPECT_EQ(DifferFromLauncherRelease(2),
            (std::vector<std::string>{kFontFile, kRuntimeFile, kLauncherExecutable}));
  for (const char* waiting : {kLauncherExecutable, kRuntimeFile, kFontFile}) {
    EXPECT_TRUE(FileExists(home / (std::string("update/") + waiting))) << waiting;
  }

  {
    test::LauncherRun again(home.path());
    ASSERT_NE(again.WaitForRest(), StateType::kNone);
    const RunFlags flags = again.OnWorker([](Pipeline& p) { return p.flags(); });
    EXPECT_TRUE(flags.replaceLauncherOnExit);
    EXPECT_TRUE(flags.cefUpdatePending);
    EXPECT_TRUE(flags.fontUpdatePending);
    EXPECT_EQ(ReadMapVersion(home / kLauncherMapFile, ""), LauncherVersion(1));
  }
  // The replace mode's work, once that run has exited.
  ASSERT_TRUE(CompleteLauncherUpdate(home.path(), home / "update/launcher", home / kLauncherExecutable));
  EXPECT_EQ(DifferFromLauncherRelease(2), std::vector<std::string>{});
  EXPECT_EQ(ReadMapVersion(home / kLauncherMapFile, ""), LauncherVersion(2));
  EXPECT_FALSE(FileExists(home / kTempLauncherMapFile));
  EXPECT_FALSE(FileExists(home / (std::string("update/") + system::kBrowserRuntimeListFile)));
}

// While the new launcher waits for the exit, the launcher's map keeps naming the running
// release, so every later check of the run finds the update again: the player is asked
// to restart once, not at every check.
TEST_F(LauncherUpdateTest, AWaitingLauncherIsOfferedOncePerRun) {
  test::RecordingPrompter prompter;
  test::LauncherRun run(home.path(), &prompter);
  ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame);
  ASSERT_TRUE(prompter.WaitForQuestions(1));
  for (int check = 0; check < 2; ++check) {
    run.OnWorker([](Pipeline& p) {
      p.RestartUpdateInBackground();
      return 0;
    });
    ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame);
  }
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].content, "STRING_UPDATE_LAUNCHER");
  EXPECT_TRUE(run.OnWorker([](Pipeline& p) { return p.flags().replaceLauncherOnExit; }));
}

// Files an earlier run already patched are never patched again, and a file whose
// installed copy is not the one its patch starts from (here: missing) comes whole.
TEST_F(LauncherUpdateTest, APatchIsAppliedOnlyToTheFileItWasMadeFromElseTheFileComesWhole) {
  struct Case {
    const char* name;
    std::function<void()> leave;  // what the run before left
  };
  const Case cases[] = {
      {"the resource pack placed already",
       [&] {
         ASSERT_TRUE(CopyFileOver(LauncherRelease(2) + "/" + kResourcePackFile, home / kResourcePackFile));
         ASSERT_TRUE(WriteFileAtomic(home / kTempLauncherMapFile, Bytes(LauncherRelease(2) + "/" + kLauncherMapFile)));
       }},
      {"the runtime file missing", [&] { ASSERT_TRUE(RemoveFile(home / kRuntimeFile)); }},
  };
  const std::string start = work / "launcher start";
  fs::copy(home.path(), start, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home.path());
    fs::copy(start, home.path(), fs::copy_options::recursive);
    c.leave();
    for (int run = 0; run < 2; ++run) RunLauncherStageAndDie();
    ASSERT_TRUE(CompleteLauncherUpdate(home.path(), home / "update/launcher", home / kLauncherExecutable));
    EXPECT_EQ(DifferFromLauncherRelease(2), std::vector<std::string>{});
    EXPECT_EQ(ReadMapVersion(home / kLauncherMapFile, ""), LauncherVersion(2));
  }
}

}  // namespace
}  // namespace vht
