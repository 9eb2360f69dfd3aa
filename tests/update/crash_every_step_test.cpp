// A crash at every step: each call that may change the disk (an open for writing, a
// write, a flush, a rename, an unlink, a new folder) of a game install, a game patch
// update, a launcher update (executable, resource pack, browser-runtime file, font, and
// the replace mode's work at the exit) and a pre-download take-over is, in turn, the
// last one that happens: the process dies there (what was written stays), or the power
// goes there (what was not flushed is lost too). One normal run follows. Afterwards
// every file a map lists has that map's digest, the maps name the new release, and the
// launcher's executable is the old one or the new one. With VHT_CRASH_POINTS=N at most
// N evenly spread steps of each scenario are taken; without it, every one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/env.h"
#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "support/fault_env.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "update/content_tree.h"
#include "update/launcher_files.h"
#include "update/version_map.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

namespace fs = std::filesystem;

constexpr char kRuntimeFile[] = "cef/locales/en-US.pak";
constexpr char kFontFile[] = "LomaN.ttf";

enum class Kind { kGameInstall, kGameUpdate, kLauncherUpdate, kPreDownloadTakeOver };

struct Scenario {
  const char* name;
  Kind kind;
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class CrashEveryStepTest : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    MakeLauncherReleases();
    CreateDirectoryTree(home);
    fs::copy(LauncherRelease(1), home, fs::copy_options::recursive);
    test::WriteLauncherFolder(home, published.GateUrl(), game);
    const Kind kind = GetParam().kind;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error, LauncherSource(1))) << error;
    if (kind != Kind::kGameInstall) ASSERT_NO_FATAL_FAILURE(RunAndExit());
    switch (kind) {
      case Kind::kGameInstall:
        break;
      case Kind::kGameUpdate:
        ASSERT_TRUE(published.Publish(2, {1}, 2, &error, LauncherSource(1))) << error;
        break;
      case Kind::kLauncherUpdate:
        ASSERT_TRUE(published.Publish(1, {}, 2, &error, LauncherSource(2))) << error;
        break;
      case Kind::kPreDownloadTakeOver:
        ASSERT_TRUE(published.Publish(2, {1}, 2, &error, LauncherSource(1))) << error;
        PreDownloadSecond();
        break;
    }
    fs::copy(home, start, fs::copy_options::recursive);
  }

  // Launcher releases 1 and 2: an executable, the resource pack, a runtime file, a font.
  void MakeLauncherReleases() {
    for (int n : {1, 2}) {
      const std::string tag = std::to_string(n);
      std::string pack = test::PseudoRandomBytes(128 << 10, 9);
      if (n == 2) pack.replace(500, 64, std::string(64, 'y'));
      work.Write("launcher " + tag + "/" + kLauncherExecutable, "launcher " + tag);
      work.Write("launcher " + tag + "/" + kResourcePackFile, pack);
      work.Write("launcher " + tag + "/" + kRuntimeFile, "runtime " + tag);
      work.Write("launcher " + tag + "/" + kFontFile, "font " + tag);
      ASSERT_TRUE(WriteLauncherVersionMap(LauncherRelease(n), LauncherVersion(n)));
    }
  }
  std::string LauncherRelease(int n) const { return work / ("launcher " + std::to_string(n)); }
  static std::string LauncherVersion(int n) { return "1.0." + std::to_string(n); }
  ReleaseSource LauncherSource(int n) const {
    std::vector<EarlierRelease> earlier;
    if (n == 2) earlier.push_back({LauncherRelease(1), LauncherVersion(1)});
    return ReleaseSource{LauncherRelease(n), LauncherVersion(n), earlier};
  }
  int GameRelease() const {
    const Kind kind = GetParam().kind;
    return kind == Kind::kGameUpdate || kind == Kind::kPreDownloadTakeOver ? 2 : 1;
  }
  int LauncherReleaseNow() const { return GetParam().kind == Kind::kLauncherUpdate ? 2 : 1; }

  // What the pre-download of release 2 leaves: its patches and new files below
  // update/predownload/<version>/ and the complete map beside them.
  void PreDownloadSecond() {
    const std::string folder = home + "/update/predownload/1_0_2";
    VersionMap installed, next = published.ServedMap(), patches = published.ServedPatchList(1);
    LoadVersionMap(game + "/" + kGameMapFile, &installed, nullptr);
    for (const auto& [path, entry] : next) {
      auto old = installed.find(path);
      if (path == kVersionKey || (old != installed.end() && old->second.md5 == entry.md5)) continue;
      const bool patched = patches.count(path) != 0;
      const std::string name = patched ? path + kPatchExtension : path;
      const std::string served = patched ? std::string(kPatchRootFolder) + "/1_0_1/" + name : path;
      CreateParentFolders(folder + "/" + name);
      ASSERT_TRUE(WriteFileAtomic(folder + "/" + name, published.Served(served)));
    }
    ASSERT_TRUE(WriteFileAtomic(folder + "/" + kPreDownloadMapFile, published.Served(kGameMapFile)));
  }

  // One launcher run: the launcher stage, the game stage as the game button starts it,
  // then the exit's work (the replace mode, in this process).
  void RunAndExit() {
    {
      test::LauncherRun run(home);
      run.RunGameStage();
    }
    CompleteLauncherUpdate(home, home + "/update/" + kLauncherExecutable, home + "/" + kLauncherExecutable);
  }

  void RestoreStart() {
    fs::remove_all(home);
    fs::copy(start, home, fs::copy_options::recursive);
  }

  // What is wrong after the run that followed a crash ("" when nothing).
  std::string Violations() const {
    std::string why;
    const int game = GameRelease();
    why += test::DifferencesFromRelease(this->game, published.ReleaseFolder(game), published.Served(kGameMapFile),
                                        {"TARN_Data/release1.notes"});
    VersionMap launcherMap;
    if (!LoadVersionMap(home + "/" + kLauncherMapFile, &launcherMap, nullptr)) why += "no launcher map\n";
    if (VersionOf(launcherMap) != LauncherVersion(LauncherReleaseNow())) {
      why += "launcher map names " + VersionOf(launcherMap) + "\n";
    }
    for (const auto& [path, entry] : launcherMap) {
      if (path != kVersionKey && !FileHasMd5(home + "/" + path, entry.md5)) why += "launcher file differs: " + path + "\n";
    }
    std::string executable;
    ReadWholeFile(home + "/" + kLauncherExecutable, &executable);
    if (executable != "launcher 1" && executable != "launcher 2") why += "launcher executable is broken\n";
    return why;
  }

  test::TempDir work;
  test::NginxServer nginx;
  test::PublishedGame published{nginx, work.path()};
  const std::string home = work / "launcher";
  const std::string game = work / "launcher/game";
  const std::string start = work / "start";
};

TEST_P(CrashEveryStepTest, TheNextRunAlwaysEndsWithTheNewRelease) {
  RunAndExit();
  ASSERT_EQ(Violations(), "") << "a run without a crash";
  const test::CutReport report = test::CutAtChanges({
      .restore = [this] { RestoreStart(); },
      .run = [this] { RunAndExit(); },
      .check =
          [this] {
            RunAndExit();
            return Violations();
          },
  });
  ASSERT_GT(report.changes, 0);
  for (const std::string& violation : report.violations) ADD_FAILURE() << violation;
  std::printf("%s: %d crash points of %d changes, %zu violations\n", GetParam().name, report.taken, report.changes,
              report.violations.size());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CrashEveryStepTest,
                         testing::Values(Scenario{"GameInstall", Kind::kGameInstall},
                                         Scenario{"GamePatchUpdate", Kind::kGameUpdate},
                                         Scenario{"LauncherUpdate", Kind::kLauncherUpdate},
                                         Scenario{"PreDownloadTakeOver", Kind::kPreDownloadTakeOver}),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace vht
