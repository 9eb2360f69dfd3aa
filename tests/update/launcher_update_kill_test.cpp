// A launcher update that changes the executable, resources.zip, a browser-runtime file
// and a font, run in a process of its own (pipeline_run, agreeing to restart) and
// killed with SIGKILL just before each rename and unlink below the launcher folder —
// counted across its threads, its exit and the replace mode that runs after it — then
// run once more to its end (until every process it started is gone). After that run the
// launcher map names the new release, every file it lists has the map's digest, and the
// launcher executable is the old or the new one, executable. The table of kill points
// and what each left wrong is printed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "servers/child_process.h"
#include "support/random_bytes.h"
#include "support/syscall_killer/syscall_killer_run.h"
#include "support/temp_dir.h"
#include "update/version_map.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

namespace fs = std::filesystem;

constexpr char kOldVersion[] = "1.0.0";
constexpr char kNewVersion[] = "1.0.1";
// The new launcher records that it was started: "<its path>.relaunched". Its replace
// mode is the real launcher's (a copy in the launcher folder), as a new release's is: a
// run after a kill may need it.
constexpr char kNewLauncher[] =
    "#!/bin/sh\n"
    "[ \"$1\" = replace ] && exec \"$(dirname \"$0\")/real_launcher\" \"$@\"\n"
    "echo started > \"$0.relaunched\"\n";
constexpr char kRuntimeFile[] = "cef/libcef.so";
constexpr char kFontFile[] = "LomaN.ttf";
// More kill points than this are sampled evenly.
constexpr long kMostKillPoints = 150;

// `bytes` with a short run in the middle changed, so that a patch stays small.
std::string Edited(std::string bytes, uint64_t seed) {
  const std::string edit = test::PseudoRandomBytes(512, seed);
  bytes.replace(bytes.size() / 2, edit.size(), edit);
  return bytes;
}

// What one kill point left after the run that followed it.
struct KillPoint {
  long k = 0;
  std::string call;        // the call the first run was killed at, its paths relative
  std::string nextRun;     // how the run after it ended
  std::string violations;  // empty when none
};

class LauncherUpdateKillTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    pipelineRun = std::string(build) + "/tests/pipeline_run";
    ASSERT_TRUE(ReadWholeFile(std::string(build) + "/bin/launcher", &oldLauncher));
    WriteReleases();
    MakeStartingFolder();
  }

  // The old release: the real launcher, whose copy runs the replace mode; the new one
  // changes it, resources.zip, one runtime file of two and the font.
  void WriteReleases() {
    const std::string resources = test::PseudoRandomBytes(256 << 10, 1);
    const std::string runtime = test::PseudoRandomBytes(512 << 10, 2);
    const std::string font = test::PseudoRandomBytes(64 << 10, 3);
    const std::string unchanged = test::PseudoRandomBytes(32 << 10, 4);
    for (const auto& [folder, files] : std::map<std::string, std::map<std::string, std::string>>{
             {oldRelease, {{kLauncherExecutable, oldLauncher},
                           {kResourcePackFile, resources},
                           {kRuntimeFile, runtime},
                           {"cef/icudtl.dat", unchanged},
                           {kFontFile, font}}},
             {newRelease, {{kLauncherExecutable, kNewLauncher},
                           {kResourcePackFile, Edited(resources, 11)},
                           {kRuntimeFile, Edited(runtime, 12)},
                           {"cef/icudtl.dat", unchanged},
                           {kFontFile, Edited(font, 13)}}}}) {
      for (const auto& [relative, bytes] : files) work.Write(folder + "/" + relative, bytes);
    }
  }

  // A launcher folder of the old release with the game installed, and the new launcher
  // release served with patches from the old one.
  void MakeStartingFolder() {
    std::string error;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error, ReleaseSource{work / oldRelease, kOldVersion, {}})) << error;
    fs::copy(work / oldRelease, home, fs::copy_options::recursive);
    ::chmod(JoinPath(home, kLauncherExecutable).c_str(), 0755);
    ASSERT_TRUE(CopyFileOver(JoinPath(home, kLauncherExecutable), JoinPath(home, "real_launcher"), 0755));
    ASSERT_TRUE(WriteLauncherVersionMap(home, kOldVersion));
    test::WriteLauncherFolder(home, published.GateUrl(), home + "/game");
    ASSERT_EQ(test::WaitProgram(test::SpawnProgram({pipelineRun, home}, work / "install.txt")), 0)
        << work.Read("install.txt");
    ASSERT_TRUE(published.Publish(1, {}, 2, &error,
                                  ReleaseSource{work / newRelease, kNewVersion, {{work / oldRelease, kOldVersion}}}))
        << error;
    fs::copy(home, startingFolder, fs::copy_options::recursive);
  }

  void RestoreStartingFolder() {
    fs::remove_all(home);
    fs::remove_all(work / "data");
    fs::copy(startingFolder, home, fs::copy_options::recursive);
  }

  // pipeline_run agreeing to restart, under syscall_killer with `options`.
  test::KillerRun RunLauncher(std::vector<std::string> options) {
    options.insert(options.begin(), {"--under", home});
    return test::RunUnderSyscallKiller(options, {pipelineRun, home, "--yes"}, work.path());
  }

  // Why the launcher folder is not a whole launcher of the new release (empty when it is).
  std::string Violations() const {
    std::string violations;
    const std::string mapVersion = ReadMapVersion(JoinPath(home, kLauncherMapFile), "");
    if (mapVersion != kNewVersion) violations += " map names \"" + mapVersion + "\";";
    VersionMap map;
    std::string error;
    if (!LoadVersionMap(JoinPath(home, kLauncherMapFile), &map, &error)) violations += " map unreadable;";
    for (const auto& [path, entry] : map) {
      std::string digest;
      if (path == kVersionKey) continue;
      if (!Md5OfFile(JoinPath(home, path), &digest, nullptr)) {
        violations += " " + path + " missing;";
      } else if (digest != entry.md5) {
        violations += " " + path + (digest == Md5Of(work / oldRelease, path) ? " old" : " wrong") + ";";
      }
    }
    const std::string launcher = JoinPath(home, kLauncherExecutable);
    std::string bytes;
    struct stat info {};
    if (!ReadWholeFile(launcher, &bytes) || (bytes != oldLauncher && bytes != kNewLauncher)) {
      violations += " launcher neither old nor new;";
    } else if (::stat(launcher.c_str(), &info) != 0 || (info.st_mode & S_IXUSR) == 0) {
      violations += " launcher not executable;";
    }
    return violations;
  }

  static std::string Md5Of(const std::string& folder, const std::string& relative) {
    std::string digest;
    return Md5OfFile(JoinPath(folder, relative), &digest, nullptr) ? digest : "";
  }

  // Kills the update at call `k`, runs the launcher again to its end, and notes what
  // that left wrong.
  KillPoint TryKillPoint(long k) {
    RestoreStartingFolder();
    KillPoint point;
    point.k = k;
    const test::KillerRun killed = RunLauncher({"--kill-at", std::to_string(k)});
    point.call = killed.Line(0);
    if (killed.exitCode == test::kKillerEndedEarlyExit) return point;  // this run made fewer calls: nothing to mend
    if (killed.exitCode != 0) {
      point.violations = " not killed (exit " + std::to_string(killed.exitCode) + "): " + killed.errors;
      return point;
    }
    // "killed at K: <call> <paths> pid <pid>" as "<call> <paths relative to the launcher folder>"
    const std::string prefix = "killed at " + std::to_string(k) + ": ";
    point.call = point.call.substr(std::min(prefix.size(), point.call.size()));
    point.call = point.call.substr(0, point.call.rfind(" pid "));
    for (size_t at; (at = point.call.find(home + "/")) != std::string::npos;) point.call.erase(at, home.size() + 1);
    const test::KillerRun next = RunLauncher({"--count"});
    point.nextRun = next.exitCode == 0 ? next.Line(0) : "driver exit " + std::to_string(next.exitCode);
    point.violations = Violations();
    return point;
  }

  test::TempDir work;
  test::NginxServer nginx;
  test::PublishedGame published{nginx, work.path()};
  const std::string oldRelease = "launcher 1.0.0";
  const std::string newRelease = "launcher 1.0.1";
  const std::string home = work / "home";
  const std::string startingFolder = work / "starting folder";
  std::string pipelineRun;
  std::string oldLauncher;
};

TEST_F(LauncherUpdateKillTest, EveryKillAtARenameOrUnlinkIsMendedByTheNextRun) {
  RestoreStartingFolder();
  const test::KillerRun clean = RunLauncher({"--count"});
  ASSERT_EQ(clean.exitCode, 0) << clean.errors;
  ASSERT_EQ(clean.Line(0), "exit 3") << clean.errors;  // the player agreed to restart
  ASSERT_EQ(Violations(), "") << "the update itself, not killed";
  std::string installed;
  ASSERT_TRUE(ReadWholeFile(JoinPath(home, kLauncherExecutable), &installed));
  ASSERT_EQ(installed, kNewLauncher);
  const long calls = std::atol(clean.Line(1).substr(std::string("calls ").size()).c_str());
  ASSERT_GT(calls, 0) << clean.Line(1);
  std::printf("launcher update: %ld renames and unlinks below the launcher folder\n", calls);

  const long step = (calls + kMostKillPoints - 1) / kMostKillPoints;
  std::vector<KillPoint> points;
  for (long k = 1; k <= calls; k += step) points.push_back(TryKillPoint(k));

  long violated = 0;
  std::printf("%4s  %-64s  %-8s  %s\n", "K", "killed at", "next run", "violations");
  for (const KillPoint& point : points) {
    violated += point.violations.empty() ? 0 : 1;
    std::printf("%4ld  %-64s  %-8s %s\n", point.k, point.call.c_str(), point.nextRun.c_str(),
                point.violations.empty() ? " -" : point.violations.c_str());
  }
  std::printf("%zu kill points, %ld violations\n", points.size(), violated);
  EXPECT_EQ(violated, 0);
}

}  // namespace
}  // namespace vht
